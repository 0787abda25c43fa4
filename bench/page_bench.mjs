// Page benchmark: how long a save takes through the real page, on empty books and on books
// of a given size. Headless Chromium drives the sales page of build/brivel-headless; each
// save is timed inside the page, from the press of its button to the moment the page shows
// its outcome (the list reloaded after an invoice, the payment history after a payment).
// Three invoices and then three payments of the last one are saved one after another on empty
// books and on each size asked for, and every save's time is printed with its ratio to the
// same save on empty books.
//
//   node bench/page_bench.mjs [--entries 1000,10000] [--brotli]
//
// The books come from the report benchmark's generator (build-bench/brivel_bench, built
// here when missing; BRIVEL_BENCH names another build of it). Everything the run writes stays in one temporary folder, removed at
// the end. The cloud is cut off: the user signs up offline, as a new user would.
//
// The browser asks the host for gzip or deflate only: in the window the bridge carries
// replies uncompressed, and the host's Brotli compression of a large list reply costs
// more than the command itself. --brotli keeps the browser's own Accept-Encoding.
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM, CHROMIUM_FLAGS } from '../tests/e2e/host.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(repoRoot, 'app/ui/package.json'));
const { chromium } = require('playwright-core');

const HEADLESS = process.env.BRIVEL_HEADLESS || path.join(repoRoot, 'build/brivel-headless');
const GENERATOR = process.env.BRIVEL_BENCH || path.join(repoRoot, 'build-bench/brivel_bench');
const FULL_SIZE_ENTRIES = 100_000; // the generator's books at scale 1
const SAVE_TIMEOUT_MS = 300_000;

function parseArgs(argv) {
  let entries = [1000, 10000];
  let brotli = false;
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--entries' && i + 1 < argv.length) {
      entries = argv[++i].split(',').map((v) => Number(v.replaceAll('_', '')));
    } else if (argv[i] === '--brotli') {
      brotli = true;
    } else {
      console.error('usage: node bench/page_bench.mjs [--entries N[,N...]] [--brotli]');
      process.exit(2);
    }
  }
  if (entries.some((n) => !Number.isInteger(n) || n < 1)) {
    console.error('--entries takes whole numbers above 0');
    process.exit(2);
  }
  return { entries, brotli };
}

function buildGenerator() {
  if (existsSync(GENERATOR)) return;
  if (process.env.BRIVEL_BENCH) throw new Error(`${GENERATOR} is missing`);
  console.log('building the books generator (build-bench/brivel_bench) ...');
  const steps = [
    ['cmake', ['-S', 'app/backend', '-B', 'build-bench', '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release', '-DBRIVEL_WITH_WINDOW=OFF']],
    ['cmake', ['--build', 'build-bench', '--target', 'brivel_bench', '-j', process.env.JOBS || '3']],
  ];
  for (const [cmd, args] of steps) {
    const r = spawnSync(cmd, args, { cwd: repoRoot, stdio: ['ignore', 'ignore', 'inherit'] });
    if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed`);
  }
}

/** Generated books of about `entries` journal entries, as a database file in `dir`. */
function generateBooks(dir, entries) {
  const file = path.join(dir, `books-${entries}.db`);
  const r = spawnSync(GENERATOR, ['--db', file, '--scale', String(entries / FULL_SIZE_ENTRIES), '--generate-only'], {
    encoding: 'utf8',
  });
  if (r.status !== 0) throw new Error(`generating the books failed:\n${r.stdout}${r.stderr}`);
  return file;
}

/** Starts the headless host on its own data folder, with `books` as its database when given. */
async function startHost(dir, name, books) {
  const dataHome = path.join(dir, `data-${name}`);
  const appDir = path.join(dataHome, 'id.brivel.pembukuan');
  mkdirSync(appDir, { recursive: true, mode: 0o700 });
  if (books) copyFileSync(books, path.join(appDir, 'project_velmor.db'));
  const token = randomBytes(16).toString('hex');
  const child = spawn(HEADLESS, ['--port', '0'], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, BRIVEL_HEADLESS_TOKEN: token },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`brivel-headless did not start:\n${out}`)), 30000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)\//);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.stderr.on('data', (d) => (out += d));
    child.on('exit', (code) => reject(new Error(`brivel-headless exited with ${code}:\n${out}`)));
  });
  const call = async (cmd, args = {}) => {
    const res = await fetch(`${url}/invoke/${cmd}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify(args),
    });
    const value = await res.json();
    if (!res.ok) throw new Error(`${cmd}: ${JSON.stringify(value)}`);
    return value;
  };
  const stop = () =>
    new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.once('exit', resolve);
      child.kill('SIGTERM');
    });
  return { url, call, stop };
}

// Runs in the page: presses the button and resolves with the milliseconds until `done()`
// first holds, checked at every change of the document.
function timedPress({ buttonText, doneKind, expected, timeoutMs }) {
  const done = () => {
    if (doneKind === 'invoice') {
      return [...document.querySelectorAll('.page-header p')].some((p) => p.textContent === `${expected} faktur tercatat`);
    }
    const input = document.getElementById('sales-pay-amount');
    // The button reads "Terima" again only once the payment, the detail and the list are reloaded.
    const idle = [...document.querySelectorAll('button')].some((b) => b.textContent === 'Terima');
    return input !== null && input.value === '' && idle;
  };
  return new Promise((resolve, reject) => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent === buttonText);
    if (!button || button.disabled) return reject(new Error(`button "${buttonText}" is not ready`));
    const observer = new MutationObserver(() => {
      if (!done()) return;
      const ms = performance.now() - start;
      observer.disconnect();
      clearTimeout(timer);
      resolve(ms);
    });
    const timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error(`"${buttonText}" did not finish in ${timeoutMs} ms`));
    }, timeoutMs);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    const start = performance.now();
    button.click();
  });
}

/** Signs up offline, opens the sales page, saves 3 invoices and 3 payments; answers their times. */
async function runSaves(host, organizationId, brotli) {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'brivel-page-bench-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1280, height: 800 },
    locale: 'id-ID',
  });
  try {
    if (!brotli) await context.setExtraHTTPHeaders({ 'Accept-Encoding': 'gzip, deflate' });
    const origin = new URL(host.url).origin;
    await context.route('**/*', (route) => {
      const url = new URL(route.request().url());
      if (url.origin === origin || url.protocol === 'data:' || url.protocol === 'blob:') return route.continue();
      return route.abort('internetdisconnected');
    });
    const page = context.pages()[0] ?? (await context.newPage());
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('dialog', (d) => {
      errors.push(`dialog: ${d.message()}`);
      void d.dismiss();
    });
    await page.goto(host.url);
    await page.getByRole('tab', { name: 'Daftar' }).click();
    await page.getByLabel('Nama Lengkap').fill('Pengguna Baru');
    await page.getByLabel('Email').fill('baru@toko.id');
    await page.getByLabel('Password', { exact: true }).fill('rahasia-123');
    await page.getByLabel('Konfirmasi Password').fill('rahasia-123');
    await page.getByRole('button', { name: 'Daftar', exact: true }).click();
    await page.locator('.app-shell').waitFor({ timeout: 60000 });
    await page.locator('.nav-item', { hasText: 'Penjualan' }).first().click();

    const times = [];
    for (let i = 1; i <= 3; i++) {
      // The list as the backend holds it, shown in full before the next save starts.
      const count = (await host.call('list_invoices', { organizationId })).length;
      await page.locator('.page-header p', { hasText: `${count} faktur tercatat` }).waitFor({ timeout: 60000 });
      await page.getByRole('button', { name: '+ Faktur Baru' }).click();
      const customer = page.locator('#sales-customer');
      await customer.locator('option').nth(1).waitFor({ state: 'attached' });
      await customer.selectOption({ index: 1 });
      await page.getByLabel('Deskripsi baris 1').fill(`Jasa pemasangan ${i}`);
      await page.getByLabel('Harga baris 1').fill('1000000');
      const ms = await page.evaluate(timedPress, { buttonText: 'Simpan Faktur', doneKind: 'invoice', expected: count + 1, timeoutMs: SAVE_TIMEOUT_MS });
      times.push({ save: `invoice ${i}`, ms });
    }
    // The newest invoice is the first row: three payments of part of it.
    await page.locator('tbody tr').first().getByRole('button', { name: 'Bayar' }).click();
    await page.locator('#sales-pay-amount').waitFor();
    for (let i = 1; i <= 3; i++) {
      await page.locator('#sales-pay-amount').fill('100000');
      const ms = await page.evaluate(timedPress, { buttonText: 'Terima', doneKind: 'payment', expected: null, timeoutMs: SAVE_TIMEOUT_MS });
      times.push({ save: `payment ${i}`, ms });
    }
    if (errors.length > 0) throw new Error(`the page reported: ${errors.join(' | ')}`);
    return times;
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

async function measure(dir, name, books, brotli, prepare) {
  const host = await startHost(dir, name, books);
  try {
    await prepare?.(host);
    const organization = await host.call('get_organization');
    const next = await host.call('get_next_entry_number', { organizationId: organization.id });
    const times = await runSaves(host, organization.id, brotli);
    return { entries: next - 1, times };
  } finally {
    await host.stop();
  }
}

async function main() {
  const { entries, brotli } = parseArgs(process.argv.slice(2));
  if (!existsSync(HEADLESS)) throw new Error(`${HEADLESS} is missing: run \`make build\` first`);
  buildGenerator();
  const dir = mkdtempSync(path.join(os.tmpdir(), 'brivel-page-bench-'));
  try {
    // Empty books: a new organization with one customer, nothing else.
    const empty = await measure(dir, 'empty', null, brotli, async (host) => {
      const org = await host.call('create_organization', { input: { name: 'Toko Baru', business_type: 'retail' } });
      await host.call('create_contact', { input: { organization_id: org.id, name: 'Bu Sari', contact_type: 'customer' } });
    });
    const runs = [];
    for (const n of entries) {
      process.stdout.write(`generating books of ${n.toLocaleString('en-US')} journal entries ...\n`);
      const books = generateBooks(dir, n);
      runs.push(await measure(dir, String(n), books, brotli));
    }

    const col = (s, w) => String(s).padStart(w);
    const head = ['save'.padEnd(10), col('empty ms', 10)];
    for (const r of runs) head.push(col(`${r.entries.toLocaleString('en-US')} entries ms`, 20), col('ratio', 7));
    console.log(`\nreplies ${brotli ? 'as the browser asks (Brotli)' : 'in gzip or deflate'}`);
    console.log(head.join(' '));
    empty.times.forEach((t, i) => {
      const line = [t.save.padEnd(10), col(t.ms.toFixed(1), 10)];
      for (const r of runs) line.push(col(r.times[i].ms.toFixed(1), 20), col((r.times[i].ms / t.ms).toFixed(2), 7));
      console.log(line.join(' '));
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`page_bench: ${e.message ?? e}`);
  process.exit(1);
});

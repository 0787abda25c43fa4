// Page benchmark: how the real page feels on empty books and on books of a given size.
// Headless Chromium opens build/brivel-headless through the launch address the host prints
// (which gives it the session), signs up offline as a new user would, and then times:
//   - the dashboard's first paint: from the start of a fresh navigation to `/` (browser cache
//     emptied) to the first frame that shows the dashboard, and to the frame that shows its
//     figures;
//   - the sales list: from a press of "Penjualan" in the menu (coming from the dashboard) to
//     the first frame that shows the list's count and its first page of rows, three presses;
//   - saves: three invoices and then three payments of the last one, each from the press of
//     its button to the moment the page shows its outcome (the list reloaded after an invoice,
//     the payment history after a payment).
// Each figure is printed for empty books and for each size asked for, with its ratio to the
// same figure on empty books, books with a given number of sales invoices (5,000 by default,
// the generator's full size) among them.
//
//   node bench/page_bench.mjs [--entries 1000,10000] [--invoices 5000] [--gzip]
//
// The books come from the report benchmark's generator (build-bench/brivel_bench, built
// here when missing; BRIVEL_BENCH names another build of it). Everything the run writes stays
// in one temporary folder, removed at the end. The cloud is cut off: the user signs up
// offline, as a new user would.
//
// The browser asks for the encodings it always asks for; --gzip makes it ask for gzip or
// deflate only, to compare with Brotli.
import { createRequire } from 'node:module';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM, CHROMIUM_FLAGS } from '../tests/e2e/host.mjs';
import { buildGenerator, generateBooks, startHost } from './page_tools.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(repoRoot, 'app/ui/package.json'));
const { chromium } = require('playwright-core');

const HEADLESS = process.env.BRIVEL_HEADLESS || path.join(repoRoot, 'build/brivel-headless');
const GENERATOR = process.env.BRIVEL_BENCH || path.join(repoRoot, 'build-bench/brivel_bench');
const FULL_SIZE_ENTRIES = 100_000; // the generator's books at scale 1
const SAVE_TIMEOUT_MS = 300_000;

const FULL_SIZE_INVOICES = 5_000; // the generator's sales invoices at scale 1
const PAGE_ROWS = 20; // the rows of one page of the sales list

function parseArgs(argv) {
  let entries = [1000, 10000];
  let invoices = FULL_SIZE_INVOICES;
  let gzip = false;
  const number = (v) => Number(v.replaceAll('_', ''));
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--entries' && i + 1 < argv.length) {
      entries = argv[++i].split(',').map(number);
    } else if (argv[i] === '--invoices' && i + 1 < argv.length) {
      invoices = number(argv[++i]);
    } else if (argv[i] === '--gzip') {
      gzip = true;
    } else {
      console.error('usage: node bench/page_bench.mjs [--entries N[,N...]] [--invoices N] [--gzip]');
      process.exit(2);
    }
  }
  if (entries.some((n) => !Number.isInteger(n) || n < 1)) {
    console.error('--entries takes whole numbers above 0');
    process.exit(2);
  }
  if (!Number.isInteger(invoices) || invoices < 0) {
    console.error('--invoices takes a whole number (0 leaves those books out)');
    process.exit(2);
  }
  return { entries, invoices, gzip };
}



// The list's header as the page writes it: the count grouped as app/ui/format.ts's
// formatNumber groups it ("5.000 faktur tercatat").
const invoiceCountText = (count) =>
  `${new Intl.NumberFormat('id-ID', { maximumFractionDigits: 3 }).format(count)} faktur tercatat`;

/** The organization's invoices as the list's header counts them. */
async function invoiceCount(host, organizationId) {
  return (await host.call('list_invoice_page', { organizationId, pageSize: 1 })).total_count;
}

/** Starts the headless host on its own data folder, with `books` as its database when given. */

// Runs in the page: presses the button and resolves with the milliseconds until `done()`
// first holds, checked at every change of the document.
function timedPress({ buttonText, doneKind, expected, timeoutMs }) {
  const done = () => {
    if (doneKind === 'invoice') {
      return [...document.querySelectorAll('.page-header p')].some((p) => p.textContent === expected);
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

// Runs in the page: presses the menu item `page` and resolves with the milliseconds until the
// first frame drawn after the list shows `countText` and `rows` rows.
function timedMenuPress({ page, countText, rows, timeoutMs }) {
  const done = () =>
    [...document.querySelectorAll('.page-header p')].some((p) => p.textContent === countText) &&
    document.querySelectorAll('tbody tr').length === rows;
  return new Promise((resolve, reject) => {
    const item = document.querySelector(`.nav-item[data-page="${page}"]`);
    if (!item) return reject(new Error(`menu item "${page}" is missing`));
    const observer = new MutationObserver(() => {
      if (!done()) return;
      observer.disconnect();
      clearTimeout(timer);
      // The second frame callback runs once the frame holding the list has been drawn.
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)));
    });
    const timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error(`the list of "${page}" did not show in ${timeoutMs} ms`));
    }, timeoutMs);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    const start = performance.now();
    item.click();
  });
}

// Added to every document: notes, in ms from the start of its navigation, the first frame
// drawn after each of these elements appeared.
function watchPaints() {
  const watched = { dashboard: '.welcome-banner', figures: '[data-testid="metric-value"]' };
  const marks = {};
  window.__benchPaints = marks;
  const observer = new MutationObserver(() => {
    for (const [name, selector] of Object.entries(watched)) {
      if (name in marks || !document.querySelector(selector)) continue;
      marks[name] = null;
      requestAnimationFrame(() => requestAnimationFrame(() => (marks[name] = performance.now())));
    }
  });
  observer.observe(document, { childList: true, subtree: true });
}

/**
 * Opens the page through the launch address, signs up offline and times the dashboard's first
 * paint, three presses of the sales menu, three invoices and three payments.
 */
async function runPage(dir, host, organizationId, { gzip }) {
  const profile = mkdtempSync(path.join(dir, 'profile-'));
  // The cloud is cut off by a proxy on the loopback that drops every connection: Chromium
  // sends everything but the loopback through it. (Routing requests through Playwright
  // instead would hold up every request to the host as well, and so the figures.)
  const cutOff = net.createServer((socket) => socket.destroy());
  await new Promise((resolve) => cutOff.listen(0, '127.0.0.1', resolve));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...CHROMIUM_FLAGS, `--proxy-server=http://127.0.0.1:${cutOff.address().port}`],
    env: { ...process.env, HOME: profile, XDG_CONFIG_HOME: profile, XDG_CACHE_HOME: profile },
    viewport: { width: 1280, height: 800 },
    locale: 'id-ID',
  });
  try {
    if (gzip) await context.setExtraHTTPHeaders({ 'Accept-Encoding': 'gzip, deflate' });
    await context.addInitScript(watchPaints);
    const origin = new URL(host.url).origin;
    const page = context.pages()[0] ?? (await context.newPage());
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const failed = [];
    page.on('requestfailed', (r) => {
      // A request cut short by the bench's own navigation is not a failure of the page.
      const error = r.failure()?.errorText ?? '';
      if (new URL(r.url()).origin === origin && error !== 'net::ERR_ABORTED') failed.push(`${r.url()}: ${error}`);
    });
    page.on('dialog', (d) => {
      errors.push(`dialog: ${d.message()}`);
      void d.dismiss();
    });
    // The first load may wait long for the page's script on a busy machine.
    await page.goto(host.launchUrl, { timeout: SAVE_TIMEOUT_MS });
    try {
      await page.getByRole('tab', { name: 'Daftar' }).click({ timeout: failed.length > 0 ? 1 : SAVE_TIMEOUT_MS });
    } catch (e) {
      throw new Error(failed.length > 0 ? `the page did not load: ${failed.join(' | ')}` : e.message);
    }
    await page.getByLabel('Nama Lengkap').fill('Pengguna Baru');
    await page.getByLabel('Email').fill('baru@toko.id');
    await page.getByLabel('Password', { exact: true }).fill('rahasia-123');
    await page.getByLabel('Konfirmasi Password').fill('rahasia-123');
    await page.getByRole('button', { name: 'Daftar', exact: true }).click();
    await page.locator('.welcome-banner').waitFor({ timeout: 60000 });

    const times = [];
    // The first paint as when the page is opened again: nothing from the browser's cache.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.clearBrowserCache');
    await page.goto(`${host.url}/`, { waitUntil: 'commit' });
    await page.waitForFunction(() => typeof window.__benchPaints?.figures === 'number', null, { timeout: SAVE_TIMEOUT_MS });
    const paints = await page.evaluate(() => window.__benchPaints);
    times.push({ label: 'dashboard first paint', ms: paints.dashboard });
    times.push({ label: 'dashboard figures', ms: paints.figures });

    const count = await invoiceCount(host, organizationId);
    for (let i = 1; i <= 3; i++) {
      // From the dashboard with its figures in: none of its requests still queued at the host.
      await page.locator('.nav-item[data-page="dashboard"]').click();
      await page.locator('[data-testid="metric-value"]').first().waitFor({ timeout: SAVE_TIMEOUT_MS });
      const ms = await page.evaluate(timedMenuPress, {
        page: 'sales',
        countText: invoiceCountText(count),
        rows: Math.min(count, PAGE_ROWS),
        timeoutMs: SAVE_TIMEOUT_MS,
      });
      times.push({ label: `sales list ${i}`, ms });
    }
    times.push(...(await runSaves(page, host, organizationId)));
    errors.push(...failed);
    if (errors.length > 0) throw new Error(`the page reported: ${errors.join(' | ')}`);
    return times;
  } finally {
    await context.close();
    cutOff.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

/** On the sales page: saves 3 invoices and 3 payments of the newest; answers their times. */
async function runSaves(page, host, organizationId) {
  const times = [];
  for (let i = 1; i <= 3; i++) {
    // The list as the backend holds it, shown in full before the next save starts.
    const count = await invoiceCount(host, organizationId);
    await page.locator('.page-header p', { hasText: invoiceCountText(count) }).waitFor({ timeout: 60000 });
    await page.getByRole('button', { name: '+ Faktur Baru' }).click();
    const customer = page.locator('#sales-customer');
    await customer.locator('option').nth(1).waitFor({ state: 'attached' });
    await customer.selectOption({ index: 1 });
    await page.getByLabel('Deskripsi baris 1').fill(`Jasa pemasangan ${i}`);
    await page.getByLabel('Harga baris 1').fill('1000000');
    const ms = await page.evaluate(timedPress, { buttonText: 'Simpan Faktur', doneKind: 'invoice', expected: invoiceCountText(count + 1), timeoutMs: SAVE_TIMEOUT_MS });
    times.push({ label: `invoice ${i}`, ms });
  }
  // The newest invoice is the first row: three payments of part of it.
  await page.locator('tbody tr').first().getByRole('button', { name: 'Bayar' }).click();
  await page.locator('#sales-pay-amount').waitFor();
  for (let i = 1; i <= 3; i++) {
    await page.locator('#sales-pay-amount').fill('100000');
    const ms = await page.evaluate(timedPress, { buttonText: 'Terima', doneKind: 'payment', expected: null, timeoutMs: SAVE_TIMEOUT_MS });
    times.push({ label: `payment ${i}`, ms });
  }
  return times;
}

async function measure(dir, name, books, options, prepare) {
  const host = await startHost(HEADLESS, dir, name, books);
  try {
    await prepare?.(host);
    const organization = await host.call('get_organization');
    const next = await host.call('get_next_entry_number', { organizationId: organization.id });
    const invoices = await invoiceCount(host, organization.id);
    const times = await runPage(dir, host, organization.id, options);
    return { entries: next - 1, invoices, times };
  } finally {
    await host.stop();
  }
}

async function main() {
  const { entries, invoices, gzip } = parseArgs(process.argv.slice(2));
  if (!existsSync(HEADLESS)) throw new Error(`${HEADLESS} is missing: run \`make build\` first`);
  buildGenerator(repoRoot, GENERATOR);
  const dir = mkdtempSync(path.join(os.tmpdir(), 'brivel-page-bench-'));
  // Playwright, Chromium and the host put their scratch files under TMPDIR: keep them here.
  process.env.TMPDIR = dir;
  try {
    // Empty books: a new organization with one customer, nothing else.
    const empty = await measure(dir, 'empty', null, { gzip }, async (host) => {
      const org = await host.call('create_organization', { input: { name: 'Toko Baru', business_type: 'retail' } });
      await host.call('create_contact', { input: { organization_id: org.id, name: 'Bu Sari', contact_type: 'customer' } });
    });
    const runs = [];
    for (const n of entries) {
      process.stdout.write(`generating books of ${n.toLocaleString('en-US')} journal entries ...\n`);
      const books = generateBooks(GENERATOR, dir, n / FULL_SIZE_ENTRIES);
      const run = await measure(dir, String(n), books, { gzip });
      runs.push({ ...run, title: `${run.entries.toLocaleString('en-US')} entries ms` });
    }
    if (invoices > 0) {
      process.stdout.write(`generating books of ${invoices.toLocaleString('en-US')} sales invoices ...\n`);
      const books = generateBooks(GENERATOR, dir, invoices / FULL_SIZE_INVOICES);
      const run = await measure(dir, `invoices-${invoices}`, books, { gzip });
      runs.push({ ...run, title: `${run.invoices.toLocaleString('en-US')} invoices ms` });
    }

    const col = (s, w) => String(s).padStart(w);
    const head = ['figure'.padEnd(22), col('empty ms', 10)];
    for (const r of runs) head.push(col(r.title, Math.max(20, r.title.length)), col('ratio', 7));
    console.log(`\nthe browser asks for ${gzip ? 'gzip or deflate only' : 'its usual encodings (Brotli among them)'}`);
    console.log(head.join(' '));
    for (const t of empty.times) {
      const line = [t.label.padEnd(22), col(t.ms.toFixed(1), 10)];
      for (const r of runs) {
        const same = r.times.find((x) => x.label === t.label);
        const w = Math.max(20, r.title.length);
        line.push(col(same ? same.ms.toFixed(1) : '-', w), col(same ? (same.ms / t.ms).toFixed(2) : '-', 7));
      }
      console.log(line.join(' '));
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A promise left pending with nothing else to wait for (e.g. the browser gone) would end the
// run silently with status 0: say so and fail instead.
let finished = false;
process.on('exit', (code) => {
  if (finished || code !== 0) return;
  console.error('page_bench: stopped before the end (nothing left to wait for)');
  process.exitCode = 1;
});

main().then(() => (finished = true)).catch((e) => {
  console.error(`page_bench: ${e.message ?? e}`);
  process.exit(1);
});

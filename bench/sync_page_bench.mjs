// Sync benchmark through the real page: a device with generated books pushes all of them to
// the cloud with the settings card's "Sync Ulang Semua Data", and a new device restores them
// through the organization gate, both in headless Chromium against build/brivel-headless and
// the end-to-end tests' fake cloud (kept lean: records as text, pages of 5,000 records).
// Prints, for each size asked for:
//   - the export walked page by page over the bridge (the baseline the restore is held to);
//   - the full push: time from the press to the card's message, the records the cloud took;
//   - the restore: time from the press of the organization in the gate to the open shell;
//     what the background sync pulled again afterwards; the first balance sheet after it
//     (its day rows recounted or not) and a second one;
//   - peak memory: each host's high-water mark (VmHWM), the browser's processes (the largest
//     sum of their proportional resident sizes, Pss, sampled every 250 ms) and the page's JS heap (largest
//     sample), and this process (the fake cloud) likewise.
//
//   node bench/sync_page_bench.mjs [--scale 1[,10]] [--profile]
//
// With --profile it also prints the page's JavaScript functions that took the most samples
// and the restore's requests as a timeline (see requestTimeline).
//
// --scale is the books generator's: 1 is about 100,000 journal entries, 10 about 1,000,000.
// The books come from build-bench/brivel_bench (built here when missing; BRIVEL_BENCH names
// another build of it). Everything the run writes stays in one temporary folder, removed at
// the end; all traffic stays on the loopback.
import { createRequire } from 'node:module';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM, CHROMIUM_FLAGS } from '../tests/e2e/host.mjs';
import { startFakeCloud } from '../tests/e2e/fakeCloud.mjs';
import { buildGenerator, generateBooks, startHost } from './page_tools.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(repoRoot, 'app/ui/package.json'));
const { chromium } = require('playwright-core');

const HEADLESS = process.env.BRIVEL_HEADLESS || path.join(repoRoot, 'build/brivel-headless');
const GENERATOR = process.env.BRIVEL_BENCH || path.join(repoRoot, 'build-bench/brivel_bench');
const LONG_MS = 6 * 60 * 60 * 1000;
const EPOCH = '1970-01-01T00:00:00Z';
const USER = { name: 'Pemilik Toko', email: 'pemilik@toko.id', password: 'rahasia-sinkron-1' };

function parseArgs(argv) {
  let scales = [1];
  let profile = false;
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--scale' && i + 1 < argv.length) scales = argv[++i].split(',').map(Number);
    else if (argv[i] === '--profile') profile = true;
    else {
      console.error('usage: node bench/sync_page_bench.mjs [--scale F[,F...]] [--profile]');
      process.exit(2);
    }
  }
  if (scales.some((s) => !(s > 0))) {
    console.error('--scale takes numbers above 0');
    process.exit(2);
  }
  return { scales, profile };
}

let PROFILE = false;

/**
 * With --profile, samples the page's JavaScript from now until the returned function is
 * called, which gives the functions that took the most samples (their own time), one a line.
 */
async function pageProfile(page) {
  if (!PROFILE) return async () => '';
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 1000 });
  await cdp.send('Profiler.start');
  return async () => {
    const { profile } = await cdp.send('Profiler.stop');
    const samples = new Map();
    for (const id of profile.samples) samples.set(id, (samples.get(id) ?? 0) + 1);
    const byFunction = new Map();
    for (const node of profile.nodes) {
      const n = samples.get(node.id) ?? 0;
      if (n === 0) continue;
      const f = node.callFrame;
      const name = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
      byFunction.set(name, (byFunction.get(name) ?? 0) + n);
    }
    const total = profile.samples.length || 1;
    const top = [...byFunction].sort((a, b) => b[1] - a[1]).slice(0, 15);
    return top.map(([name, n]) => `\n    ${((100 * n) / total).toFixed(1).padStart(5)}%  ${name}`).join('');
  };
}



/**
 * With --profile, the page's requests from now until the returned function is called, as a
 * timeline: for each kind (a cloud pull, each bridge command) how many, their summed time
 * and the largest; the time the host applied records (an `apply_remote_changes` call in
 * flight) and the time it waited, split into before its first call, between calls and
 * after its last; and how many pulls were in flight during the calls.
 */
function requestTimeline(page) {
  if (!PROFILE) return () => '';
  const t0 = performance.now();
  const open = new Map();
  const done = [];
  const kindOf = (url) => {
    const u = new URL(url);
    if (u.pathname.startsWith('/invoke/')) return decodeURIComponent(u.pathname.slice('/invoke/'.length));
    return u.pathname.startsWith('/sync/') ? `cloud ${u.pathname}` : null;
  };
  const onRequest = (r) => {
    const kind = kindOf(r.url());
    if (kind !== null) open.set(r, { kind, start: performance.now() - t0 });
  };
  const onEnd = (r) => {
    const o = open.get(r);
    if (!o) return;
    open.delete(r);
    done.push({ ...o, end: performance.now() - t0 });
  };
  page.on('request', onRequest);
  page.on('requestfinished', onEnd);
  page.on('requestfailed', onEnd);
  return () => {
    const total = performance.now() - t0;
    page.off('request', onRequest);
    page.off('requestfinished', onEnd);
    page.off('requestfailed', onEnd);
    const kinds = new Map();
    for (const r of done) {
      const k = kinds.get(r.kind) ?? { n: 0, ms: 0, max: 0 };
      k.n += 1;
      k.ms += r.end - r.start;
      k.max = Math.max(k.max, r.end - r.start);
      kinds.set(r.kind, k);
    }
    const lines = [...kinds]
      .sort((a, b) => b[1].ms - a[1].ms)
      .map(([kind, k]) => `\n    ${kind}: ${k.n} x, ${fmt(k.ms)} in all, longest ${fmt(k.max)}`);
    const applies = done.filter((r) => r.kind === 'apply_remote_changes').sort((a, b) => a.start - b.start);
    if (applies.length > 0) {
      const busy = applies.reduce((s, r) => s + r.end - r.start, 0);
      const before = applies[0].start;
      const after = total - applies[applies.length - 1].end;
      const pulls = done.filter((r) => r.kind === 'cloud /sync/pull');
      const during = pulls.filter((p) => applies.some((a) => p.start < a.end && p.end > a.start)).length;
      lines.push(
        `\n    host applying ${fmt(busy)} of ${fmt(total)}; waiting ${fmt(before)} before the first call, ` +
          `${fmt(total - busy - before - after)} between calls, ${fmt(after)} after the last; ` +
          `${during} of ${pulls.length} pulls overlapped a call; the calls: ` +
          applies.map((a) => fmt(a.end - a.start)).join(', '),
      );
    }
    return lines.join('');
  };
}

/** A status line of /proc/PID/status in MB, or NaN once the process is gone. */
function procMb(pid, field) {
  try {
    const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
    return m ? Number(m[1]) / 1024 : NaN;
  } catch {
    return NaN;
  }
}

/** The proportional resident size (Pss: shared pages split between their users), in MB, of every process whose command line names `marker`. */
function treeRssMb(marker) {
  let sum = 0;
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(marker)) continue;
    } catch {
      continue;
    }
    try {
      const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
      if (m) sum += Number(m[1]) / 1024;
    } catch {
      // gone meanwhile
    }
  }
  return sum;
}

/** CPU seconds (user and system) a process has used so far, or 0 once it is gone. */
function cpuSeconds(pid) {
  try {
    // The command's name may hold blanks: the fields after it are counted from its ')'.
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
  } catch {
    return 0;
  }
}

/** The pids of the processes whose command line names `marker`. */
function pidsOf(marker) {
  const out = [];
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(marker)) out.push(pid);
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

/**
 * Where a step's time goes: the CPU seconds the host, the browser's processes and this
 * process (the fake cloud and the sampler) use from now until `stop`, which prints them.
 */
function cpuSplit(hostPid, profile) {
  // The browser's processes by their --type (the page's renderer, the GPU process, the
  // network service, the browser itself).
  const kinds = new Map();
  for (const pid of pidsOf(profile)) {
    let kind = 'browser';
    try {
      const type = readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([a-z-]+)/);
      const service = readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--utility-sub-type=([a-zA-Z.]+)/);
      if (type) kind = service ? service[1].split('.').pop() : type[1];
    } catch {
      continue;
    }
    kinds.set(pid, kind);
  }
  const start = new Map([...kinds.keys()].map((pid) => [pid, cpuSeconds(pid)]));
  const host = cpuSeconds(hostPid);
  const self = process.cpuUsage();
  return () => {
    const used = (self2) => ((self2.user + self2.system) / 1e6).toFixed(1);
    const byKind = new Map();
    for (const [pid, kind] of kinds) byKind.set(kind, (byKind.get(kind) ?? 0) + cpuSeconds(pid) - start.get(pid));
    const browser = [...byKind].map(([kind, s]) => `${kind} ${s.toFixed(1)}`).join(', ');
    return (
      `cpu: host ${(cpuSeconds(hostPid) - host).toFixed(1)} s, browser (${browser}) s, ` +
      `fake cloud and bench ${used(process.cpuUsage(self))} s`
    );
  };
}

/** The shared host start, with the memory reading this bench prints. */
async function startSyncHost(dir, name, books, cloud) {
  const host = await startHost(HEADLESS, dir, name, books, { cloud, startMs: 60000 });
  return { ...host, peakMb: () => procMb(host.pid, 'VmHWM') };
}

/** Samples the browser's processes, its page's JS heap and this process every 250 ms. */
function sampler(profile, page) {
  const peak = { browser: 0, heap: 0, self: 0 };
  let busy = false;
  const timer = setInterval(async () => {
    peak.browser = Math.max(peak.browser, treeRssMb(profile));
    peak.self = Math.max(peak.self, process.memoryUsage().rss / 1048576);
    if (busy) return;
    busy = true;
    try {
      const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
      peak.heap = Math.max(peak.heap, heap / 1048576);
    } catch {
      // the page is between documents
    } finally {
      busy = false;
    }
  }, 250);
  return { peak, stop: () => clearInterval(timer) };
}

async function openBrowser(dir, name, cloudOrigin) {
  const profile = mkdtempSync(path.join(dir, `profile-${name}-`));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...CHROMIUM_FLAGS, '--enable-precise-memory-info'],
    env: { ...process.env, HOME: profile, XDG_CONFIG_HOME: profile, XDG_CACHE_HOME: profile },
    viewport: { width: 1280, height: 800 },
    locale: 'id-ID',
  });
  // The page's own override of the cloud's address, to the fake cloud on the loopback.
  await context.addInitScript((origin) => localStorage.setItem('brivel-api-url', origin), cloudOrigin);
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('dialog', (d) => {
    errors.push(`dialog: ${d.message()}`);
    void d.dismiss();
  });
  return { context, page, profile, errors };
}

/** Signs in with the cloud account the fake cloud was given. */
async function signIn(page) {
  await page.getByRole('tab', { name: 'Masuk' }).click({ timeout: LONG_MS });
  await page.getByLabel('Email').fill(USER.email);
  await page.getByLabel('Password', { exact: true }).fill(USER.password);
  await page.getByLabel('Password', { exact: true }).press('Enter');
}

const fmt = (ms) => `${(ms / 1000).toFixed(1)} s`;

async function runScale(dir, scale, cloud) {
  process.stdout.write(`\ngenerating books at --scale ${scale} ...\n`);
  const books = generateBooks(GENERATOR, dir, scale);
  const source = await startSyncHost(dir, `source-${scale}`, books, cloud.origin);
  const target = await startSyncHost(dir, `target-${scale}`, null, cloud.origin);
  try {
    const org = await source.call('get_organization');
    const entries = (await source.call('get_next_entry_number', { organizationId: org.id })) - 1;
    console.log(`books: ${entries.toLocaleString('en-US')} journal entries`);

    // The baseline: the export walked page by page over the bridge, as the full push walks it.
    let exported = 0;
    let cursor = null;
    const exportCpu = cpuSeconds(source.pid);
    const exportStart = performance.now();
    do {
      const page = await source.call('export_sync_page', { organizationId: org.id, cursor, limit: 5000 });
      exported += page.records.length;
      cursor = page.next_cursor;
    } while (cursor !== null);
    const exportMs = performance.now() - exportStart;
    console.log(
      `export_sync_page over the bridge: ${fmt(exportMs)} for ${exported.toLocaleString('en-US')} records ` +
        `(host cpu ${(cpuSeconds(source.pid) - exportCpu).toFixed(1)} s)`,
    );

    // Device 1: signs in with the cloud, opens its books and pushes every row.
    const one = await openBrowser(dir, 'source', cloud.origin);
    let pushMs;
    let pushSample;
    try {
      await one.page.goto(source.launchUrl, { timeout: LONG_MS });
      await signIn(one.page);
      await one.page.locator('.app-shell').waitFor({ timeout: LONG_MS });
      await one.page.locator('.nav-item[data-page="settings"]').click();
      const button = one.page.getByRole('button', { name: 'Sync Ulang Semua Data' });
      await button.waitFor({ timeout: LONG_MS });
      // The background cycle's first push and pull are over before the press.
      const until = Date.now() + 60000;
      while (cloud.pulls.length === 0 && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
      pushSample = sampler(one.profile, one.page);
      const pushCpu = cpuSplit(source.pid, one.profile);
      const pushProfile = await pageProfile(one.page);
      const start = performance.now();
      await button.click();
      await one.page.locator('[data-testid="sync-push-message"]').waitFor({ timeout: LONG_MS });
      pushMs = performance.now() - start;
      pushSample.stop();
      const pushSplit = pushCpu() + (await pushProfile());
      const message = await one.page.locator('[data-testid="sync-push-message"]').textContent();
      const held = cloud.synced.get(org.id)?.length ?? 0;
      console.log(
        `full push through the page: ${fmt(pushMs)} (${(pushMs / exportMs).toFixed(2)} x the export); "${message}"; ` +
          `the cloud holds ${held.toLocaleString('en-US')} records; ${pushSplit}`,
      );
      if (one.errors.length > 0) throw new Error(`the pushing page reported: ${one.errors.join(' | ')}`);
    } finally {
      await one.context.close();
    }

    // Device 2: signs in with the cloud, finds the organization in the gate and restores it.
    const two = await openBrowser(dir, 'target', cloud.origin);
    try {
      await two.page.goto(target.launchUrl, { timeout: LONG_MS });
      await signIn(two.page);
      const entry = two.page.locator('.org-gate-entry', { hasText: org.name });
      await entry.waitFor({ timeout: LONG_MS });
      const pullsBefore = cloud.pulls.length;
      const sample = sampler(two.profile, two.page);
      const restoreCpu = cpuSplit(target.pid, two.profile);
      const restoreProfile = await pageProfile(two.page);
      const restoreTimeline = requestTimeline(two.page);
      const start = performance.now();
      await entry.click();
      await two.page.locator('.app-shell').waitFor({ timeout: LONG_MS });
      const restoreMs = performance.now() - start;
      sample.stop();
      const restoreSplit = restoreCpu() + restoreTimeline() + (await restoreProfile());
      // The background cycle starts with the shell: its pull asks only for what came later.
      const background = () => cloud.pulls.slice(pullsBefore).filter((p) => p.body.since !== EPOCH);
      const until = Date.now() + 60000;
      while (background().length === 0 && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
      const restorePulls = cloud.pulls.slice(pullsBefore).filter((p) => p.body.since === EPOCH).length;
      const later = background();
      const restored = (await target.call('get_next_entry_number', { organizationId: org.id })) - 1;
      const asOf = { organizationId: org.id, asOfDate: '2099-12-31' };
      const t0 = performance.now();
      const sheet = await target.call('generate_balance_sheet', asOf);
      const firstMs = performance.now() - t0;
      const t1 = performance.now();
      await target.call('generate_balance_sheet', asOf);
      const secondMs = performance.now() - t1;
      const original = await source.call('generate_balance_sheet', asOf);
      const same = JSON.stringify(sheet) === JSON.stringify(original);
      console.log(
        `restore through the gate: ${fmt(restoreMs)} (${(restoreMs / exportMs).toFixed(2)} x the export), ${restorePulls} pull requests; ` +
          `${restored.toLocaleString('en-US')} entries restored; balance sheet ${same ? 'equal to' : 'DIFFERENT from'} the original's; ` +
          restoreSplit,
      );
      console.log(
        `after the restore: the background pull asked since ${later[0]?.body.since ?? '(no pull within a minute)'}, ${later.length} request(s); ` +
          `first balance sheet ${firstMs.toFixed(1)} ms, second ${secondMs.toFixed(1)} ms`,
      );
      console.log(
        `peak memory: source host ${source.peakMb().toFixed(0)} MB, target host ${target.peakMb().toFixed(0)} MB; ` +
          `browser while pushing ${pushSample.peak.browser.toFixed(0)} MB (JS heap ${pushSample.peak.heap.toFixed(0)} MB), ` +
          `while restoring ${sample.peak.browser.toFixed(0)} MB (JS heap ${sample.peak.heap.toFixed(0)} MB); ` +
          `this process with the fake cloud ${Math.max(pushSample.peak.self, sample.peak.self).toFixed(0)} MB`,
      );
      if (two.errors.length > 0) throw new Error(`the restoring page reported: ${two.errors.join(' | ')}`);
    } finally {
      await two.context.close();
    }
  } finally {
    await source.stop();
    await target.stop();
    rmSync(books, { force: true });
  }
}

async function main() {
  const { scales, profile } = parseArgs(process.argv.slice(2));
  PROFILE = profile;
  if (!existsSync(HEADLESS)) throw new Error(`${HEADLESS} is missing: run \`make build\` first`);
  buildGenerator(repoRoot, GENERATOR);
  const dir = mkdtempSync(path.join(os.tmpdir(), 'brivel-sync-bench-'));
  // Playwright, Chromium and the hosts put their scratch files under TMPDIR: keep them here.
  process.env.TMPDIR = dir;
  try {
    for (const scale of scales) {
      const cloud = await startFakeCloud({ lean: true });
      cloud.addUser(USER.name, USER.email, USER.password);
      try {
        await runScale(dir, scale, cloud);
      } finally {
        await cloud.close();
      }
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

let finished = false;
process.on('exit', (code) => {
  if (finished || code !== 0) return;
  console.error('sync_page_bench: stopped before the end (nothing left to wait for)');
  process.exitCode = 1;
});

main().then(() => (finished = true)).catch((e) => {
  console.error(`sync_page_bench: ${e.message ?? e}`);
  process.exit(1);
});

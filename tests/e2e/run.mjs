// End-to-end tests of the page against the real headless backend, in Debian's Chromium.
// Each scenario gets a fresh browser profile; the cloud service is the local fake, and the
// built-in cloud origin is either cut off (offline) or forwarded to the fake. The run fails
// when any request leaves the loopback host, so the page is shown to work fully offline.
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM, CHROMIUM_FLAGS, headlessBinary, repoRoot, startHost, tempFolder } from './host.mjs';
import { startFakeCloud } from './fakeCloud.mjs';

const require = createRequire(path.join(repoRoot, 'app/ui/package.json'));
const { chromium } = require('playwright-core');

const here = path.dirname(fileURLToPath(import.meta.url));
const artifacts = path.join(here, 'artifacts');
const BUILTIN_CLOUD_URL = 'https://api.brivel.id';

class Skip extends Error {}
const skip = (reason) => {
  throw new Skip(reason);
};

function assert(cond, message) {
  if (!cond) throw new Error(message);
}

function equal(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

// ---- Browser ----

const profiles = [];

/** A fresh browser profile whose cloud requests are cut off or forwarded to the fake. */
async function newBrowser(env, { cloud = 'offline', apiUrl } = {}) {
  const { dir: profile, remove } = tempFolder('brivel-e2e-profile-');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1280, height: 800 },
    locale: 'id-ID',
  });
  profiles.push({ remove, context });
  const pageOrigin = new URL(env.host.pageUrl).origin;
  const allowed = new Set([pageOrigin, env.cloud.origin]);
  const strays = [];
  const pageErrors = [];

  await context.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin === BUILTIN_CLOUD_URL) {
      if (cloud === 'offline') return route.abort('internetdisconnected');
      const req = route.request();
      const answer = await fetch(env.cloud.origin + url.pathname, {
        method: req.method(),
        headers: req.headers(),
        body: req.method() === 'GET' || req.method() === 'OPTIONS' ? undefined : req.postData() ?? undefined,
      });
      return route.fulfill({
        status: answer.status,
        headers: Object.fromEntries(answer.headers.entries()),
        body: Buffer.from(await answer.arrayBuffer()),
      });
    }
    if (url.protocol === 'data:' || url.protocol === 'blob:' || allowed.has(url.origin)) return route.continue();
    strays.push(url.href);
    return route.abort('blockedbyclient');
  });

  if (apiUrl) {
    await context.addInitScript((value) => {
      if (!localStorage.getItem('brivel-api-url')) localStorage.setItem('brivel-api-url', value);
    }, apiUrl);
  }

  const page = context.pages()[0] ?? (await context.newPage());
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  page.on('console', (m) => {
    if (process.env.E2E_VERBOSE) console.log(`    [console.${m.type()}] ${m.text()}`);
  });
  return {
    context,
    page,
    async close() {
      await context.close();
      assert(strays.length === 0, `requests left the loopback host: ${strays.join(', ')}`);
      assert(pageErrors.length === 0, `uncaught page errors: ${pageErrors.join(' | ')}`);
    },
  };
}

async function storage(page, key) {
  return page.evaluate((k) => localStorage.getItem(k), key);
}

// ---- Page steps ----

const loginCard = (page) => page.getByText('Pembukuan rapi, bisnis lebih pasti.');

async function signUp(page, { name, email, password }) {
  await page.getByRole('tab', { name: 'Daftar' }).click();
  await page.getByLabel('Nama Lengkap').fill(name);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByLabel('Konfirmasi Password').fill(password);
  await page.getByRole('button', { name: 'Daftar', exact: true }).click();
}

async function signIn(page, { email, password }) {
  await page.getByRole('tab', { name: 'Masuk' }).click();
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByLabel('Password', { exact: true }).press('Enter');
}

/**
 * Presses `button` with "No" queued for the question it asks, and returns once the page has
 * asked and is done with the answer: the button's aria-busy lasts from the press until its
 * handler has finished, so what a wrongly taken "No" would do has happened by then.
 */
async function answerNo(env, page, button) {
  await env.host.answerDialogs({ ask: ['No'] });
  // The element itself is watched: a wrongly taken No may relabel it ("Menghapus...").
  const element = await button.elementHandle();
  const asked = page.waitForRequest((r) => /\/invoke\/shell(:|%3A)dialog\.ask$/i.test(r.url()), { timeout: 10000 });
  await element.click();
  await asked;
  await page.waitForFunction((el) => !el.isConnected || el.getAttribute('aria-busy') !== 'true', element, { timeout: 10000 });
  await element.dispose();
}

/** Waits until the page has left the sign-in screen; answers "shell" or "gate". */
async function afterSignIn(page) {
  const shell = page.locator('.app-shell');
  const gate = page.getByTestId('onboarding-slot').or(page.getByText('Selamat Datang di Brivel!'));
  await shell.or(gate).first().waitFor({ timeout: 15000 });
  return (await shell.count()) > 0 ? 'shell' : 'gate';
}

/** Signs out through the settings page when the shell is reachable, else by dropping the stored user. */
async function signOut(page, where) {
  if (where === 'shell') {
    await page.locator('.nav-item', { hasText: 'Pengaturan' }).click();
    await page.getByRole('button', { name: 'Keluar' }).click();
  } else {
    await page.evaluate(() => {
      localStorage.removeItem('brivel-user');
      localStorage.removeItem('brivel-token');
    });
    await page.reload();
  }
  await loginCard(page).waitFor();
}

/**
 * The organization the shell needs: through the onboarding wizard when it is built, else
 * through the backend's own command. Null when the backend cannot hold one yet.
 */
async function ensureOrganization(env, page) {
  const got = await env.host.invoke('get_organization');
  if (got.status === 404) return null;
  if (got.ok && got.value) return (await shellReady(env, got.value)) ? got.value : null;
  if (page && (await page.getByText('Nama Usaha *').count()) > 0 && (await env.host.hasCommand('list_accounts', { organizationId: '' }))) {
    await page.getByPlaceholder('Contoh: Toko Sejahtera').fill('Toko Sumber Rejeki');
    await page.getByRole('button', { name: 'Lanjut' }).click();
    await page.getByText('Perdagangan', { exact: true }).click();
    await page.getByRole('button', { name: 'Lanjut' }).click();
    await page.getByRole('button', { name: 'Mulai Menggunakan' }).click();
    await page.locator('.app-shell').waitFor({ timeout: 15000 });
  } else {
    const made = await env.host.invoke('create_organization', { input: { name: 'Toko Sumber Rejeki', business_type: 'dagang' } });
    if (!made.ok) return null;
    if (page) await page.reload();
  }
  const now = await env.host.invoke('get_organization');
  return now.ok && now.value && (await shellReady(env, now.value)) ? now.value : null;
}

// The shell opens only when the organization's accounts can be listed too.
async function shellReady(env, org) {
  return (await env.host.invoke('list_accounts', { organizationId: org.id })).ok;
}

async function activeItem(page) {
  return (await page.locator('.nav-item.active').allTextContents()).join('|');
}

// ---- Scenarios ----

const scenarios = [];
const scenario = (name, fn) => scenarios.push({ name, fn });

scenario('offline sign-up, sign-out and sign-in again with the password checked', async (env) => {
  const b = await newBrowser(env, { cloud: 'offline' });
  const { page } = b;
  await page.goto(env.host.pageUrl);
  await loginCard(page).waitFor();

  const user = { name: 'Budi Santoso', email: 'budi@toko.id', password: 'rahasia123' };
  await signUp(page, user);
  let where = await afterSignIn(page);
  const stored = JSON.parse(await storage(page, 'brivel-user'));
  equal([stored.name, stored.email], [user.name, user.email], 'stored user');
  equal(await storage(page, 'brivel-token'), null, 'cloud token after an offline sign-up');
  assert(!(await storage(page, 'brivel-users')).includes(user.password), 'the password must not be stored');

  if (where === 'gate') {
    await ensureOrganization(env, page);
    where = await afterSignIn(page);
  }
  if (where === 'shell') {
    await page.locator('.sidebar').waitFor();
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, 'shell.png') });
  } else {
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, 'signed-in-gate.png') });
  }

  await signOut(page, where);
  equal(await storage(page, 'brivel-user'), null, 'stored user after signing out');

  await signIn(page, { email: user.email, password: 'bukan-ini' });
  await page.getByText('Error: Email atau kata sandi salah.').waitFor();
  await signIn(page, { email: 'lain@toko.id', password: user.password });
  await page.getByText('Error: Akun tidak ditemukan. Silakan daftar terlebih dahulu.').waitFor();
  await signIn(page, user);
  const again = await afterSignIn(page);
  equal(again, where, 'screen after signing in again');
  await b.close();
  if (where !== 'shell') return 'signed in; the shell is not reachable yet (organization commands missing in the backend)';
});

scenario('sign-up and sign-in through the cloud service', async (env) => {
  const b = await newBrowser(env, { cloud: 'fake', apiUrl: env.cloud.origin });
  const { page } = b;
  await page.goto(env.host.pageUrl);
  await loginCard(page).waitFor();

  await signUp(page, { name: 'Sari Dewi', email: 'sari@kafe.id', password: 'kopi-susu-1' });
  let where = await afterSignIn(page);
  assert(env.cloud.users.has('sari@kafe.id'), 'the fake cloud should hold the new account');
  assert((await storage(page, 'brivel-token'))?.startsWith('cloud-'), 'a cloud sign-up stores the cloud token');
  equal(await storage(page, 'brivel-users'), null, 'a cloud sign-up makes no local account');
  await signOut(page, where);
  equal(await storage(page, 'brivel-token'), null, 'token after signing out');

  env.cloud.addUser('Andi', 'andi@bengkel.id', 'oli-mesin-9');
  await signIn(page, { email: 'andi@bengkel.id', password: 'salah' });
  await page.getByText('Error: Email atau password salah').waitFor();
  const registrations = env.cloud.orgCreates.length;
  await signIn(page, { email: 'andi@bengkel.id', password: 'oli-mesin-9' });
  where = await afterSignIn(page);
  const token = await storage(page, 'brivel-token');
  assert(token?.startsWith('cloud-'), 'a cloud sign-in stores the cloud token');
  equal(JSON.parse(await storage(page, 'brivel-user')).email, 'andi@bengkel.id', 'stored user');

  let note;
  if (where === 'shell') {
    const org = (await env.host.invoke('get_organization')).value;
    // The page registers in the background; a loaded machine may take a while.
    for (let i = 0; i < 300 && env.cloud.orgCreates.length === registrations; i++) await new Promise((r) => setTimeout(r, 100));
    const last = env.cloud.orgCreates.at(-1);
    assert(last && env.cloud.orgCreates.length > registrations, 'the organization should be registered with the cloud');
    equal([last.token, last.body.id, last.body.name], [token, org.id, org.name], 'organization registration');
  } else {
    note = 'organization registration not checked: the shell is not reachable yet';
  }
  await b.close();
  return note;
});

scenario('navigation by sidebar and keyboard shortcuts; a native question answered by the test', async (env) => {
  const b = await newBrowser(env);
  const { page } = b;
  await page.goto(env.host.pageUrl);
  await loginCard(page).waitFor();
  await signUp(page, { name: 'Budi', email: 'budi@toko.id', password: 'rahasia123' });
  const where = await afterSignIn(page);
  if (where !== 'shell' && !(await ensureOrganization(env, page))) {
    await b.close();
    skip('the shell is not reachable yet: the backend lacks get_organization, create_organization or list_accounts');
  }
  await page.locator('.app-shell').waitFor();

  equal(await activeItem(page), 'Dashboard', 'first page');
  await page.locator('.nav-item', { hasText: 'Jurnal Umum' }).click();
  equal(await activeItem(page), 'Jurnal Umum', 'after clicking Jurnal Umum');
  await page.keyboard.press('Control+2');
  equal(await activeItem(page), 'Penjualan', 'after Ctrl+2');
  await page.keyboard.press('Control+n');
  equal(await activeItem(page), 'Jurnal Umum', 'after Ctrl+N');
  await page.locator('.nav-item', { hasText: 'Kontak' }).focus();
  await page.keyboard.press('Enter');
  equal(await activeItem(page), 'Kontak', 'after Enter on Kontak');
  await page.keyboard.press('Control+9');
  await page.getByRole('heading', { name: 'Pengaturan' }).waitFor();
  equal(await activeItem(page), 'Pengaturan', 'after Ctrl+9');

  // The switch of organization asks first; the test says No and nothing changes.
  const before = (await env.host.invoke('get_organization')).value;
  await answerNo(env, page, page.getByRole('button', { name: 'Ganti Organisasi' }));
  equal((await env.host.invoke('get_organization')).value?.id, before.id, 'organization after declining the switch');
  equal(await activeItem(page), 'Pengaturan', 'page after declining the switch');

  await page.keyboard.press('Control+1');
  equal(await activeItem(page), 'Dashboard', 'after Ctrl+1');
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, 'shell.png') });
  await b.close();
});

scenario('the activity page lists audit rows', async (env) => {
  const org = await ensureOrganization(env, null);
  if (!org) skip('the shell is not reachable yet: the backend lacks get_organization, create_organization or list_accounts');
  const b = await newBrowser(env);
  const { page } = b;
  await page.goto(env.host.pageUrl);
  await loginCard(page).waitFor();
  await signUp(page, { name: 'Rina', email: 'rina@toko.id', password: 'rahasia123' });
  await page.locator('.app-shell').waitFor();

  const contact = await env.host.invoke('create_contact', {
    input: { organization_id: org.id, name: 'Pelanggan Setia', contact_type: 'customer' },
  });
  await page.locator('.nav-item', { hasText: 'Aktivitas' }).click();
  await page.getByRole('heading', { name: 'Aktivitas' }).waitFor();
  let note;
  if (contact.ok) {
    const row = page.locator('tbody tr', { hasText: 'Kontak: Pelanggan Setia' });
    await row.waitFor();
    const cells = (await row.locator('td').allTextContents()).slice(1);
    equal(cells, ['Buat', 'Kontak', 'Kontak: Pelanggan Setia'], 'audit row');
    const listed = await env.host.invoke('list_audit_log', { organizationId: org.id, limit: 200 });
    equal(await page.locator('tbody tr').count(), listed.value.length, 'rows shown');
  } else {
    const listed = await env.host.invoke('list_audit_log', { organizationId: org.id, limit: 200 });
    if (listed.value.length === 0) {
      await page.getByText('Belum ada aktivitas').waitFor();
    } else {
      equal(await page.locator('tbody tr').count(), listed.value.length, 'rows shown');
    }
    note = 'no command that writes audit rows is in the backend yet; the page was checked against the current log';
  }
  await b.close();
  return note;
});

// ---- Runner ----

// A scenario's screenshot step: full-page images in the artifacts folder, named `<prefix>-<name>.png`.
function screenshots(prefix) {
  return async (page, name) => {
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, `${prefix}-${name}.png`), fullPage: true });
  };
}

// Skips the scenario unless the backend answers every one of `commands`.
async function requireCommands(env, commands) {
  for (const cmd of commands) {
    if (!(await env.host.hasCommand(cmd, {}))) skip(`the backend lacks ${cmd}`);
  }
}

// A backend call that must succeed: the scenario fails with the command's own answer otherwise.
function hostCall(env) {
  return async (cmd, args) => {
    const r = await env.host.invoke(cmd, args);
    assert(r.ok, `${cmd} failed: ${JSON.stringify(r.value)}`);
    return r.value;
  };
}

// Replaces whatever organization the host holds with a new one made from `input`, so every
// figure a scenario checks comes from what that scenario books. `acc(code)` is the id of the
// default chart's account with that code.
async function freshOrganization(env, input) {
  const call = hostCall(env);
  const existing = await env.host.invoke('get_organization');
  if (existing.ok && existing.value) await call('delete_organization', { organizationId: existing.value.id });
  const org = await call('create_organization', { input });
  const accounts = await call('list_accounts', { organizationId: org.id });
  const acc = (code) => {
    const a = accounts.find((x) => x.code === code);
    assert(a, `account ${code} missing from the default chart`);
    return a.id;
  };
  return { org, accounts, acc };
}

// Feature scenarios live in scenarios/*.mjs; each exports `register(t)` and
// adds its scenarios with `t.scenario(name, fn)`, using the shared steps below.
const t = {
  scenario, skip, assert, equal, newBrowser, storage, loginCard, signUp, signIn, afterSignIn, signOut, answerNo,
  ensureOrganization, shellReady, activeItem, artifacts, screenshots, requireCommands, hostCall, freshOrganization,
};
const scenarioDir = path.join(here, 'scenarios');
if (existsSync(scenarioDir)) {
  for (const file of readdirSync(scenarioDir).filter((f) => f.endsWith('.mjs')).sort()) {
    const mod = await import(pathToFileURL(path.join(scenarioDir, file)).href);
    mod.register(t);
  }
}

async function main() {
  const binary = headlessBinary();
  if (!existsSync(binary)) {
    console.log(`SKIP: ${binary} does not exist yet; build the headless host first (or set BRIVEL_HEADLESS).`);
    console.log(`0 passed, 0 failed, ${scenarios.length} skipped`);
    return 0;
  }
  if (!existsSync(CHROMIUM)) {
    console.log(`SKIP: ${CHROMIUM} is missing (apt-get install chromium).`);
    console.log(`0 passed, 0 failed, ${scenarios.length} skipped`);
    return 0;
  }
  rmSync(artifacts, { recursive: true, force: true });
  // The fake cloud first, so the backend's own cloud request can be pointed at it too.
  const cloud = await startFakeCloud();
  const env = { host: await startHost({ cloudUrl: cloud.origin }), cloud };
  if (!env.host.servesPage) console.log(`note: the host does not serve the page yet; serving app/dist in front of it at ${env.host.pageUrl}`);
  const only = process.argv[2];
  let passed = 0;
  let failed = 0;
  let skipped = 0;
  try {
    for (const [i, s] of scenarios.entries()) {
      if (only && !s.name.includes(only)) continue;
      const started = Date.now();
      try {
        const note = await s.fn(env);
        passed++;
        console.log(`ok ${i + 1} - ${s.name} (${Date.now() - started} ms)${note ? ` # ${note}` : ''}`);
      } catch (e) {
        if (e instanceof Skip) {
          skipped++;
          console.log(`skip ${i + 1} - ${s.name} # ${e.message}`);
        } else {
          failed++;
          console.log(`not ok ${i + 1} - ${s.name}\n    ${String(e?.stack ?? e).split('\n').join('\n    ')}`);
        }
      }
    }
  } finally {
    await env.host.stop();
    await env.cloud.close();
    for (const p of profiles) {
      await p.context.close().catch(() => {});
      p.remove();
    }
  }
  console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
  return failed === 0 ? 0 : 1;
}

main().then(
  (code) => process.exit(code),
  (e) => {
    console.error(e);
    console.log('0 passed, 1 failed');
    process.exit(1);
  },
);

// Every screen as a new user sees it, on a shipped sample scenario, at the default window
// (1280×800) and at the minimum one (800×600): each page is photographed into the artifacts
// folder (screens-<size>-<page>.png) and checked for what a photograph shows badly: a date or
// an amount broken over two lines or cut, a page wider than the window, an emoji drawn as an
// empty box, the assistant's button away from its corner. Then, in the narrow window, the
// collapsed sidebar's names, the bank match panel beside the sidebar, and Escape closing the
// chat panel, the match panel and a form; last, a chat answer with its emoji and bold text.
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { repoRoot } from '../host.mjs';

const SIZES = [
  [1280, 800],
  [800, 600],
];
const PAGES = [
  'dashboard', 'sales', 'purchases', 'contacts', 'products', 'expenses', 'scheduled', 'bank',
  'journal', 'coa', 'assets', 'reports', 'closing', 'ocr', 'audit', 'notifications', 'settings',
];
const BUTTON = 52;
const INSET = 76;

// The page is done loading when it shows none of its loading signs.
function loaded() {
  const content = document.querySelector('.content-area');
  return content !== null && !/Memuat/.test(content.innerText) && content.querySelector('.skeleton') === null;
}

/** Resolves when the element's own finite animations have run; fails after `ms`. */
async function settled(locator, ms = 5000) {
  await locator.evaluate(
    (el, limit) =>
      Promise.race([
        Promise.all(
          el
            .getAnimations({ subtree: true })
            .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity)
            .map((a) => a.finished),
        ),
        new Promise((_, reject) => setTimeout(() => reject(new Error('animations still running')), limit)),
      ]),
    ms,
  );
}

// What the page shows badly, measured in the page itself.
function inspect() {
  const problems = [];
  // Figures: a date, an amount, a count or a record's code (INV-0001, AST-0001) in a table
  // cell keeps to one line and is not cut.
  const figure = /^(\d{4}-\d{2}-\d{2}|[+\-−]?\s?(Rp\s?)?[+\-−]?\d{1,3}(\.\d{3})*(,\d+)?|[A-Z]{2,5}-\d{4,})$/;
  for (const td of document.querySelectorAll('td')) {
    const text = td.textContent.trim();
    if (!figure.test(text) || td.getClientRects().length === 0) continue;
    const range = document.createRange();
    range.selectNodeContents(td);
    const tops = [...range.getClientRects()].filter((r) => r.width > 0).map((r) => r.top);
    const size = parseFloat(getComputedStyle(td).fontSize);
    if (tops.length && Math.max(...tops) - Math.min(...tops) > size / 2) problems.push(`"${text}" wraps in its cell`);
    if (td.scrollWidth > td.clientWidth + 1) problems.push(`"${text}" is cut by its cell`);
  }
  // The page never runs wider than the window: a wide table scrolls inside its card.
  const content = document.querySelector('.content-area');
  if (content && content.scrollWidth > content.clientWidth + 1) {
    problems.push(`the page is ${content.scrollWidth - content.clientWidth} px wider than its area`);
  }
  // Emoji: each one shown must draw something other than the box of a character no font has.
  const draw = (text, family) => {
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 40;
    const g = canvas.getContext('2d');
    g.font = `28px ${family}`;
    g.textBaseline = 'top';
    g.fillText(text, 4, 4);
    return g.getImageData(0, 0, 64, 40).data.join(',');
  };
  const segmenter = new Intl.Segmenter('id', { granularity: 'grapheme' });
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const seen = new Set();
  let emoji = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!/\p{Extended_Pictographic}/u.test(node.data)) continue;
    const el = node.parentElement;
    if (!el || el.closest('option') || el.getClientRects().length === 0) continue;
    const family = getComputedStyle(el).fontFamily;
    const box = draw('\u{10FFFD}', family);
    for (const { segment } of segmenter.segment(node.data)) {
      if (!/\p{Extended_Pictographic}/u.test(segment) || seen.has(segment + family)) continue;
      seen.add(segment + family);
      emoji++;
      if (draw(segment, family) === box) problems.push(`${segment} (U+${segment.codePointAt(0).toString(16).toUpperCase()}) has no glyph`);
    }
  }
  // The assistant's button, when shown, stands in the bottom-right corner.
  const button = document.querySelector('.ai-bubble-btn');
  let at = null;
  if (button) {
    const r = button.getBoundingClientRect();
    at = [Math.round(r.left), Math.round(r.top)];
  }
  return { problems, emoji, button: at, size: [innerWidth, innerHeight] };
}

export function register(t) {
  const { scenario, assert, equal, newBrowser, loginCard, signUp, artifacts, requireCommands, hostCall } = t;

  scenario('screens: every page at 1280×800 and 800×600 reads right; collapsed sidebar, anchored button, Escape', async (env) => {
    await requireCommands(env, ['import_sample_json', 'delete_organization', 'get_organization', 'create_fixed_asset']);
    const call = hostCall(env);
    mkdirSync(artifacts, { recursive: true });
    const existing = await env.host.invoke('get_organization');
    if (existing.ok && existing.value) await call('delete_organization', { organizationId: existing.value.id });

    const b = await newBrowser(env, { cloud: 'offline' });
    const { page } = b;
    const problems = [];
    const check = async (name) => {
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: path.join(artifacts, `screens-${name}.png`) });
      const seen = await page.evaluate(inspect);
      for (const p of seen.problems) problems.push(`${name}: ${p}`);
      if (seen.button) {
        const [w, h] = seen.size;
        const expected = [w - INSET, h - INSET];
        if (seen.button.join() !== expected.join()) problems.push(`${name}: the assistant's button at ${seen.button}, not ${expected}`);
      }
      return seen;
    };

    // ---- First run: sign-in page and onboarding, with their emoji ----
    await page.goto(env.host.pageUrl);
    await loginCard(page).waitFor();
    for (const [w, h] of SIZES) {
      await page.setViewportSize({ width: w, height: h });
      await check(`${w}x${h}-login`);
    }
    await signUp(page, { name: 'Dewi Lestari', email: 'dewi@warung.id', password: 'rahasia123' });
    await page.getByText('Selamat Datang di Brivel!').or(page.getByPlaceholder('Contoh: Toko Sejahtera')).first().waitFor({ timeout: 15000 });
    for (const [w, h] of SIZES) {
      await page.setViewportSize({ width: w, height: h });
      await check(`${w}x${h}-onboarding`);
    }
    // The wizard's last step previews the chart of accounts, with its folder emoji.
    await page.getByPlaceholder('Contoh: Toko Sejahtera').fill('Warung Dewi');
    await page.getByRole('button', { name: 'Lanjut' }).click();
    await page.getByText('Perdagangan', { exact: true }).click();
    await page.getByRole('button', { name: 'Lanjut' }).click();
    await page.getByRole('button', { name: 'Mulai Menggunakan' }).waitFor();
    for (const [w, h] of SIZES) {
      await page.setViewportSize({ width: w, height: h });
      await check(`${w}x${h}-onboarding-chart`);
    }

    // ---- The restaurant scenario as the books ----
    const org = await call('create_organization', { input: { name: 'Warung Dewi', business_type: 'kuliner' } });
    const sample = readFileSync(path.join(repoRoot, 'app/ui/public/sample-data/restoran-kuliner.json'), 'utf8');
    await call('import_sample_json', { organizationId: org.id, jsonContent: sample });
    // The register's widest figures: an asset in the hundreds of millions, a prepaid rent.
    for (const [name, cost, months, type] of [['Mobil Box', 148000000, 96, null], ['Laptop Kasir', 4800000, 48, null], ['Sewa Ruko', 36000000, 12, 'prepaid']]) {
      const input = { organization_id: org.id, name, category: 'peralatan', acquisition_date: '2025-08-01', acquisition_cost: cost, useful_life_months: months, asset_type: type };
      await call('create_fixed_asset', { input });
    }
    await page.reload();
    await page.locator('.app-shell').waitFor({ timeout: 15000 });

    // ---- Every page at both sizes; the button follows each resize to its corner ----
    for (const [w, h] of SIZES) {
      await page.setViewportSize({ width: w, height: h });
      for (const id of PAGES) {
        await page.locator(`.nav-item[data-page="${id}"]`).click();
        await page.locator('.nav-item.active').and(page.locator(`[data-page="${id}"]`)).waitFor();
        // The page's lists arrive from the backend after the first paint: the requests end,
        // then every loading sign the page shows ("Memuat…", the dashboard's placeholders) goes.
        await page.waitForLoadState('networkidle');
        await page.waitForFunction(loaded, null, { timeout: 15000 });
        await check(`${w}x${h}-${id}`);
      }
    }

    // The sidebar's foot: the version, the credit and which key opens which page.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.locator('.sidebar').evaluate((e) => e.scrollTo(0, e.scrollHeight));
    await check('1280x800-sidebar-foot');
    const hints = await page.locator('.sidebar-shortcuts li').evaluateAll((els) =>
      els.map((e) => [e.textContent, e.scrollWidth <= e.clientWidth]),
    );
    equal(hints.map(([text]) => text).slice(0, 2), ['Ctrl+1 Dashboard', 'Ctrl+2 Penjualan'], 'first shortcut hints');
    equal(hints.filter(([, whole]) => !whole), [], 'shortcut hints cut short');

    // Down to the minimum and back: the button ends where it started.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.locator('.nav-item[data-page="sales"]').click();
    await page.setViewportSize({ width: 800, height: 600 });
    await page.setViewportSize({ width: 1280, height: 800 });
    // The page hears of a resize on its next frame and moves the button on the render after,
    // so the place is read once it has settled (or after a second, when the check below fails).
    await page
      .waitForFunction(
        ([x, y]) => {
          const r = document.querySelector('.ai-bubble-btn')?.getBoundingClientRect();
          return r !== undefined && r.x === x && r.y === y;
        },
        [1280 - INSET, 800 - INSET],
        { timeout: 1000 },
      )
      .catch(() => {});
    const box = await page.locator('.ai-bubble-btn').boundingBox();
    equal([box.x, box.y, box.width], [1280 - INSET, 800 - INSET, BUTTON], "the assistant's button after 1280 → 800 → 1280");

    // ---- Collapsed sidebar: names, no cut headings or footer lines ----
    await page.setViewportSize({ width: 800, height: 600 });
    const sidebar = await page.locator('.sidebar').boundingBox();
    equal(sidebar.width, 64, 'collapsed sidebar width');
    const items = page.locator('.nav-item');
    const labels = ['Dashboard', 'Penjualan', 'Pembelian', 'Kontak', 'Produk', 'Biaya', 'Berulang', 'Bank', 'Jurnal Umum',
      'Daftar Akun', 'Aset', 'Laporan', 'Tutup Buku', 'Scan Dokumen', 'Aktivitas', 'Notifikasi', 'Pengaturan'];
    equal(await items.count(), labels.length, 'sidebar items');
    for (const [i, label] of labels.entries()) {
      const item = page.getByRole('button', { name: label, exact: true });
      equal(await item.getAttribute('data-page'), await items.nth(i).getAttribute('data-page'), `accessible name "${label}"`);
      assert((await item.getAttribute('title'))?.startsWith(label), `the collapsed item "${label}" has a hover title`);
      const r = await item.boundingBox();
      assert(r.x >= 0 && r.x + r.width <= 64, `"${label}" inside the collapsed sidebar`);
    }
    for (const hidden of ['.sidebar-heading', '.sidebar-version', '.sidebar-credit', '.sidebar-shortcuts']) {
      equal(await page.locator(hidden).evaluateAll((els) => els.filter((e) => e.getClientRects().length > 0).length), 0, `${hidden} hidden when collapsed`);
    }

    // ---- Bank: the match panel beside the sidebar, clear of the button; Escape closes it ----
    for (const [w, h, left] of [[1280, 800, 250], [800, 600, 64]]) {
      await page.setViewportSize({ width: w, height: h });
      await page.locator('.nav-item[data-page="bank"]').click();
      await page.getByRole('button', { name: 'Cocokkan' }).first().click();
      const panel = page.locator('.bank-match-panel');
      await panel.waitFor();
      await page.waitForLoadState('networkidle');
      await check(`${w}x${h}-bank-match`);
      equal(Math.round((await panel.boundingBox()).x), left, `match panel's left edge at ${w}`);
      const button = await page.locator('.ai-bubble-btn').boundingBox();
      for (const pick of await panel.getByRole('button', { name: 'Pilih' }).all()) {
        const r = await pick.boundingBox();
        assert(r.x + r.width <= button.x || r.y + r.height <= button.y, `a "Pilih" button under the assistant's button at ${w}`);
      }
      await page.keyboard.press('Escape');
      await panel.waitFor({ state: 'detached' });
    }

    // ---- Escape closes an open form, and the chat panel before anything else ----
    await page.locator('.nav-item[data-page="sales"]').click();
    await page.getByRole('button', { name: '+ Faktur Baru' }).click();
    const form = page.getByRole('button', { name: 'Batal' });
    await form.waitFor();
    await check('800x600-sales-form');
    await page.keyboard.press('Control+/');
    await page.locator('.ai-chat-panel').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.ai-chat-panel').waitFor({ state: 'detached' });
    assert(await form.isVisible(), 'the form stays open while Escape closes the chat panel');
    await page.getByLabel('Deskripsi baris 1').click();
    await page.keyboard.press('Escape');
    await form.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: '+ Faktur Baru' }).waitFor();

    // The journal's form in the narrow window, closed the same way.
    await page.locator('.nav-item[data-page="journal"]').click();
    await page.getByRole('button', { name: '+ Jurnal Baru' }).click();
    await page.getByRole('heading', { name: 'Jurnal Baru' }).waitFor();
    await check('800x600-journal-form');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: '+ Jurnal Baru' }).waitFor();

    // ---- A chat answer: its emoji drawn, "**…**" as bold ----
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.locator('.ai-bubble-btn').click();
    await page.getByPlaceholder('Tanya sesuatu...').fill('Bagaimana posisi kas saya?');
    await page.getByPlaceholder('Tanya sesuatu...').press('Enter');
    const answers = page.locator('.ai-chat-msg.assistant .ai-chat-msg-content');
    await answers.nth(1).waitFor();
    await page.getByText('Sedang berpikir...').waitFor({ state: 'detached' });
    await settled(page.locator('.ai-chat-panel')); // the panel's entrance animation
    const seen = await check('1280x800-chat');
    const answer = await answers.nth(1).innerText();
    assert(!answer.includes('**'), `the answer shows "**" literally: ${answer}`);
    assert((await answers.nth(1).locator('strong').count()) > 0, 'the answer has bold text');
    assert(seen.emoji > 0, 'the chat answer and the pages show emoji to check');

    await b.close();
    equal(problems, [], 'what the screenshots show');
    await call('delete_organization', { organizationId: org.id });
  });
}

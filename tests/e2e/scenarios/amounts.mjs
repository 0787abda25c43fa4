// Amounts typed as the page writes them, and a host that stops while the page is open. The
// first scenario types "75.000" as a product's selling price and "1.500,50" on a journal line
// and checks what the books stored; the second runs its own host, stops it mid-session and
// checks the page says so instead of showing empty books.
import { startHost } from '../host.mjs';

export function register(t) {
  t.scenario('amounts: "75.000" as a selling price and "1.500,50" on a journal line are stored as written', async (env) => {
    if (!(await env.host.hasCommand('list_products', { organizationId: '' }))) t.skip('the backend lacks the product commands');
    const { org } = await t.freshOrganization(env, { name: 'Toko Angka', business_type: 'dagang' });
    const call = t.hostCall(env);
    const b = await t.newBrowser(env);
    const { page } = b;
    try {
      await page.goto(env.host.pageUrl);
      await t.loginCard(page).waitFor();
      await t.signUp(page, { name: 'Ani', email: 'ani@toko.id', password: 'rahasia123' });
      await page.locator('.app-shell').waitFor({ timeout: 15000 });

      // ---- A selling price with a thousands dot ----
      await page.locator('.nav-item', { hasText: 'Produk' }).first().click();
      await page.getByRole('button', { name: '+ Tambah Produk' }).first().click();
      await page.getByLabel('Nama Produk *').fill('Gula Pasir 1 kg');
      const price = page.getByLabel('Harga Jual (Rp)');
      const save = page.getByRole('button', { name: 'Simpan', exact: true });
      // A text read no one way is refused before saving.
      await price.fill('1.5');
      await page.getByRole('alert').filter({ hasText: 'Titik hanya memisahkan ribuan' }).waitFor();
      t.assert(await save.isDisabled(), 'an unreadable price cannot be saved');
      await price.fill('75.000');
      await page.getByText('Dibaca Rp 75.000', { exact: true }).waitFor();
      await save.click();
      await page.locator('tbody tr', { hasText: 'Gula Pasir 1 kg' }).waitFor();
      const gula = (await call('list_products', { organizationId: org.id })).find((p) => p.name === 'Gula Pasir 1 kg');
      t.equal(gula?.selling_price, 75000, 'stored selling price');

      // ---- A journal line with sen ----
      await page.locator('.nav-item', { hasText: 'Jurnal Umum' }).click();
      await page.getByRole('button', { name: '+ Buat Jurnal Pertama' }).click();
      await page.getByLabel('Keterangan *').fill('Bayar parkir');
      // Any expense account of the default chart.
      const expense = page.getByLabel('Akun baris 1').locator('option', { hasText: /^5-/ }).first();
      await page.getByLabel('Akun baris 1').selectOption((await expense.getAttribute('value')) ?? '');
      await page.getByLabel('Debit baris 1').fill('1.500,50');
      await page.getByLabel('Akun baris 2').selectOption({ label: '1-1000 — Kas' });
      await page.getByLabel('Kredit baris 2').fill('1500,5');
      t.equal(await page.getByTestId('balance-indicator').textContent(), '✓ Seimbang', 'indicator with sen on both sides');
      await page.getByRole('button', { name: 'Simpan Jurnal' }).click();
      await page.getByText('1 entri jurnal tercatat').waitFor();
      const [entry] = await call('list_journal_entries', { organizationId: org.id, page: 1, pageSize: 20 });
      t.equal(
        entry.lines.map((l) => [l.debit_amount, l.credit_amount]),
        [
          [1500.5, 0],
          [0, 1500.5],
        ],
        'stored journal lines',
      );
    } finally {
      await b.close();
    }
  });

  t.scenario('a host that stops mid-session is said on every page, never shown as empty books', async (env) => {
    if (!(await env.host.hasCommand('create_invoice', { input: {} }))) t.skip('the backend lacks the trade commands');
    // Its own host, so the scenarios after this one keep theirs.
    const own = { host: await startHost({ cloudUrl: env.cloud.origin }), cloud: env.cloud };
    let stopped = false;
    try {
      const call = t.hostCall(own);
      const { org, acc } = await t.freshOrganization(own, { name: 'Toko Berhenti', business_type: 'dagang' });
      const customer = await call('create_contact', { input: { organization_id: org.id, name: 'Bu Rina', contact_type: 'customer' } });
      const today = new Date().toISOString().slice(0, 10);
      await call('create_invoice', {
        input: { organization_id: org.id, contact_id: customer.id, date: today, due_date: today, lines: [{ description: 'Jasa', quantity: 1, unit_price: 250000 }] },
      });
      t.assert(acc('1-1000'), 'the default chart');

      const b = await t.newBrowser(own);
      const { page } = b;
      try {
        await page.goto(own.host.pageUrl);
        await t.loginCard(page).waitFor();
        await t.signUp(page, { name: 'Rina', email: 'rina@toko.id', password: 'rahasia123' });
        await page.locator('.app-shell').waitFor({ timeout: 15000 });
        await page.locator('.nav-item', { hasText: 'Penjualan' }).click();
        await page.locator('tbody tr', { hasText: 'Bu Rina' }).waitFor();

        await own.host.stop();
        stopped = true;
        const notice = page.getByTestId('host-unreachable');
        for (const label of ['Dashboard', 'Penjualan']) {
          await page.locator('.nav-item', { hasText: label }).click();
          await notice.waitFor({ timeout: 15000 });
          const text = await notice.textContent();
          t.assert(text.includes('Brivel tidak berjalan atau tidak dapat dihubungi') && text.includes('make run'), `notice on ${label}: ${text}`);
          for (const lie of ['Semua dalam kondisi baik', 'Belum ada faktur']) {
            t.equal(await page.getByText(lie).count(), 0, `"${lie}" on ${label} after the host stopped`);
          }
        }
        // Trying again while the host is still down keeps the notice and says so.
        await notice.getByRole('button', { name: 'Coba Lagi' }).click();
        await page.getByText('Brivel masih belum dapat dihubungi.').waitFor();
        await t.screenshots('amounts')(page, 'host-stopped');
      } finally {
        await b.close();
      }
    } finally {
      if (!stopped) await own.host.stop();
    }
  });
}

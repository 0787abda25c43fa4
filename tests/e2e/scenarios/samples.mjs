// Sample books from the settings page: the built-in sample company is made through its
// command, a shipped scenario is imported from the sample-data fold-out (a No first, then a
// Yes), replacing everything with balanced books; the removal then takes only "seed-" rows,
// so the imported scenario stays. Last, a scenario the backend refuses changes nothing.
import { mkdirSync } from 'node:fs';
import path from 'node:path';

export function register(t) {
  const { scenario, skip, assert, equal, newBrowser, loginCard, signUp, answerNo, artifacts } = t;
  const shot = async (page, name) => {
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, `samples-${name}.png`), fullPage: true });
  };

  scenario('samples: built-in sample company, scenario import from settings, removal and a refused import', async (env) => {
    for (const cmd of ['import_sample_json', 'seed_sample_data', 'list_journal_entries', 'delete_organization']) {
      // Called without its arguments where it has any, so nothing runs.
      if (!(await env.host.hasCommand(cmd === 'seed_sample_data' ? 'import_sample_json' : cmd, {}))) skip(`the backend lacks ${cmd}`);
    }
    const call = async (cmd, args = {}) => {
      const r = await env.host.invoke(cmd, args);
      assert(r.ok, `${cmd} failed: ${JSON.stringify(r.value)}`);
      return r.value;
    };

    // A fresh organization holding the built-in sample company.
    const existing = await env.host.invoke('get_organization');
    if (existing.ok && existing.value) await call('delete_organization', { organizationId: existing.value.id });
    const org = await call('create_organization', { input: { name: 'Toko Contoh', business_type: 'dagang' } });
    equal(await call('seed_sample_data'), 'Data sampel berhasil dibuat! 5 kontak, 8 produk, 12 jurnal, 2 faktur, 2 tagihan, 5 transaksi bank.', 'seed');
    equal(await call('seed_sample_data'), 'Data sampel sudah ada. Hapus dulu jika ingin seed ulang.', 'second seed');

    const b = await newBrowser(env, { cloud: 'offline' });
    const { page } = b;
    await page.goto(env.host.pageUrl);
    await loginCard(page).waitFor();
    await signUp(page, { name: 'Sari Wulandari', email: 'sari@contoh.id', password: 'rahasia123' });
    await page.locator('.app-shell').waitFor({ timeout: 15000 });
    await page.locator('.nav-item', { hasText: 'Pengaturan' }).click();

    // ---- The fold-out ----
    const section = page.getByTestId('sample-data-section');
    await section.getByText('Data Sampel (untuk demo/testing)').click();
    const importButton = page.getByRole('button', { name: 'Import Data Sampel' });
    assert(await importButton.isDisabled(), 'import must wait for a scenario');
    const select = page.getByLabel('Skenario data sampel');
    await select.selectOption('restoran-kuliner');
    assert(await importButton.isEnabled(), 'import enabled once a scenario is chosen');

    const journals = async () => call('list_journal_entries', { organizationId: org.id, page: 1, pageSize: 500 });
    const message = page.getByTestId('sample-data-message');

    // No changes nothing.
    await answerNo(env, page, importButton);
    equal((await journals()).length, 12, 'entries after answering No');
    equal(await message.count(), 0, 'no message after answering No');

    // Yes: the restaurant replaces everything.
    await env.host.answerDialogs({ ask: ['Yes'] });
    await importButton.click();
    await message.waitFor({ timeout: 30000 });
    equal(
      await message.textContent(),
      'Berhasil import data sampel: 9 kontak, 8 produk, 49 jurnal, 25 faktur, 20 tagihan, 39 transaksi bank.',
      'import summary',
    );
    assert((await message.getAttribute('style')).includes('--color-success'), 'summary in the success colour');
    assert(await importButton.isEnabled(), 'import button back after the import');
    await shot(page, 'imported');

    // The books: the scenario alone, numbered from 1, every entry balanced, one-sided lines.
    const accounts = await call('list_accounts', { organizationId: org.id });
    const codeOf = Object.fromEntries(accounts.map((a) => [a.id, a.code]));
    const entries = await journals();
    equal(entries.length, 49, 'entries after the import');
    equal(
      entries.map((e) => e.entry_number).sort((x, y) => x - y),
      Array.from({ length: 49 }, (_, i) => i + 1),
      'entry numbers',
    );
    let revenue = 0;
    for (const e of entries) {
      const debit = e.lines.reduce((s, l) => s + l.debit_amount, 0);
      const credit = e.lines.reduce((s, l) => s + l.credit_amount, 0);
      assert(Math.abs(debit - credit) < 0.001, `entry ${e.entry_number} does not balance`);
      for (const l of e.lines) {
        assert(l.debit_amount >= 0 && l.credit_amount >= 0 && !(l.debit_amount > 0 && l.credit_amount > 0), `line of entry ${e.entry_number}`);
        if (codeOf[l.account_id].startsWith('4-')) revenue += l.credit_amount - l.debit_amount;
      }
    }
    equal(revenue, 333500000, 'revenue booked by the restaurant');
    const contacts = await call('list_contacts', { organizationId: org.id });
    equal(contacts.length, 9, 'contacts');
    assert(contacts.every((c) => !c.id.startsWith('seed-')), 'the sample company is gone');
    const invoices = await call('list_invoices', { organizationId: org.id });
    equal(invoices.map((i) => i.invoice_number).sort()[0], 'INV-0001', 'first invoice number');
    equal(invoices.length, 25, 'invoices');
    equal((await call('list_bank_accounts', { organizationId: org.id })).map((a) => a.name), ['Rekening Utama'], 'bank accounts');
    equal(accounts.filter((a) => ['5-3000', '5-4000', '5-5000'].includes(a.code)).map((a) => a.account_type), ['expense', 'expense', 'expense'], 'created accounts');

    // The removal takes only the built-in company's rows: the scenario stays.
    await env.host.answerDialogs({ ask: ['Yes'] });
    await page.getByRole('button', { name: 'Hapus Semua Data' }).click();
    await page.getByText('Data sampel berhasil dihapus. Data yang Anda buat sendiri tetap aman.').waitFor();
    equal((await journals()).length, 49, 'entries after the removal');

    // A broken scenario file: refused with the reason, the books untouched.
    await page.route('**/sample-data/jasa-konsultan.json', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: '{"meta": {' }),
    );
    await select.selectOption('jasa-konsultan');
    await env.host.answerDialogs({ ask: ['Yes'] });
    await importButton.click();
    await page.getByText('Gagal: Gagal parse JSON: dokumen berakhir sebelum JSON selesai').waitFor();
    assert((await message.getAttribute('style')).includes('--color-danger'), 'failure in the danger colour');
    equal((await journals()).length, 49, 'entries after a refused file');
    await shot(page, 'refused');

    // An unbalanced journal in an otherwise valid document is refused before anything is deleted.
    const bad = {
      meta: { name: 'Rusak', industry: 'jasa', period_start: '2025-08-01', period_end: '2025-08-31', description: 'tidak seimbang' },
      contacts: [], products: [], invoices: [], bills: [], bank_transactions: [],
      journals: [{ id: 'J1', date: '2025-08-01', description: 'Tidak seimbang', lines: [
        { account: '1-1000', debit: 1000, credit: 0 }, { account: '4-1000', debit: 0, credit: 900 }] }],
    };
    const refused = await env.host.invoke('import_sample_json', { organizationId: org.id, jsonContent: JSON.stringify(bad) });
    equal(refused.ok, false, 'unbalanced scenario refused');
    equal(refused.value, 'Skenario tidak valid: jurnal J1 (Tidak seimbang): Debit dan kredit tidak seimbang', 'refusal text');
    equal((await journals()).length, 49, 'entries after the refused scenario');

    await b.close();
  });
}

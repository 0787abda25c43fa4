// The general ledger as a newcomer meets it: offline sign-up, onboarding, the chart of
// accounts with an added account, a balanced entry posted and an unbalanced one refused,
// an entry voided with its reversal, and a monthly recurring transaction that posts when the
// page starts again; last, the organization is deleted from the settings page.
import { mkdirSync } from 'node:fs';
import path from 'node:path';

/** YYYY-MM-01 of the UTC month `offset` months from now. */
function firstOfUtcMonth(offset) {
  const now = new Date();
  const d = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() + offset, 1));
  return d.toISOString().slice(0, 10);
}

export function register(t) {
  const { scenario, skip, assert, equal, newBrowser, loginCard, signUp, afterSignIn, answerNo, artifacts } = t;
  const shot = async (page, name) => {
    mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, `ledger-${name}.png`), fullPage: true });
  };

  scenario('ledger: onboarding, chart of accounts, journal posting and voiding, recurring transactions', async (env) => {
    if (!(await env.host.hasCommand('list_scheduled_transactions', { organizationId: '' }))) {
      skip('the backend lacks the ledger commands');
    }
    // A newcomer: no organization on this computer (earlier scenarios may have made one).
    const existing = await env.host.invoke('get_organization');
    if (existing.ok && existing.value) {
      const gone = await env.host.invoke('delete_organization', { organizationId: existing.value.id });
      assert(gone.ok, `could not clear the earlier organization: ${JSON.stringify(gone.value)}`);
    }

    const b = await newBrowser(env, { cloud: 'offline' });
    const { page } = b;
    const messages = async () => (await env.host.messages()).map((m) => m.message);
    const nav = (label) => page.locator('.nav-item', { hasText: label }).click();

    await page.goto(env.host.pageUrl);
    await loginCard(page).waitFor();
    await signUp(page, { name: 'Dewi Lestari', email: 'dewi@warung.id', password: 'rahasia123' });
    equal(await afterSignIn(page), 'gate', 'screen after signing up');

    // ---- Onboarding: three steps ----
    await page.getByText('Selamat Datang di Brivel! 👋').waitFor();
    const next = page.getByRole('button', { name: 'Lanjut' });
    assert(await next.isDisabled(), '"Lanjut" must wait for a name');
    await page.getByPlaceholder('Contoh: Toko Sejahtera').fill('Warung Dewi');
    await next.click();
    await page.getByText('Jenis Usaha Anda').waitFor();
    assert(await next.isDisabled(), '"Lanjut" must wait for a business type');
    await page.getByText('Makanan & Minuman', { exact: true }).click();
    await next.click();
    await page.getByText('Daftar Akun Siap!').waitFor();
    await shot(page, 'onboarding');
    const intro = await page.locator('.onboarding-step p').first().textContent();
    assert(intro.includes('usaha Warung Dewi di bidang Makanan & Minuman.'), `step 3 text: ${intro}`);
    equal(await page.locator('.coa-preview-item').count(), 5, 'preview lines');
    await page.getByRole('button', { name: 'Mulai Menggunakan' }).click();
    await page.locator('.app-shell').waitFor({ timeout: 15000 });
    const org = (await env.host.invoke('get_organization')).value;
    equal([org.name, org.business_type], ['Warung Dewi', 'makanan'], 'created organization');

    // ---- Chart of accounts: the 20 default accounts, then one more ----
    await nav('Daftar Akun');
    await page.getByText('Struktur akun keuangan usaha Anda (20 akun)').waitFor();
    const perGroup = {};
    for (const type of ['asset', 'liability', 'equity', 'revenue', 'expense']) {
      perGroup[type] = await page.getByTestId(`coa-account-${type}`).count();
    }
    equal(perGroup, { asset: 7, liability: 2, equity: 2, revenue: 2, expense: 7 }, 'accounts per group');

    await page.getByRole('button', { name: '+ Tambah Akun' }).click();
    await page.getByLabel('Kode Akun *').fill('5-1006');
    await page.getByLabel('Nama Akun *').fill('Beban Perawatan');
    await page.getByLabel('Tipe *').selectOption({ label: 'Beban' });
    await page.getByRole('button', { name: 'Simpan', exact: true }).click();
    await page.getByText('Struktur akun keuangan usaha Anda (21 akun)').waitFor();
    const expenseCodes = await page.getByTestId('coa-account-expense').locator('.coa-code').allTextContents();
    equal(expenseCodes.slice(5, 8), ['5-1005', '5-1006', '5-2000'], 'new account in code order');
    equal(await page.getByText('Akun Baru').count(), 0, 'form closed after saving');
    await shot(page, 'chart');

    // A second account with the same code is refused and the form keeps what was typed.
    await page.getByRole('button', { name: '+ Tambah Akun' }).click();
    await page.getByLabel('Kode Akun *').fill('5-1006');
    await page.getByLabel('Nama Akun *').fill('Beban Lain');
    await page.getByRole('button', { name: 'Simpan', exact: true }).click();
    await waitFor(async () => (await messages()).some((m) => m.startsWith('Gagal: ')), 'the duplicate-code failure');
    equal(await page.getByLabel('Nama Akun *').inputValue(), 'Beban Lain', 'form kept after a refusal');
    await page.getByRole('button', { name: 'Batal' }).click();

    // ---- Journal: a balanced entry ----
    await nav('Jurnal Umum');
    await page.getByText('Belum ada jurnal').waitFor();
    await page.getByRole('button', { name: '+ Buat Jurnal Pertama' }).click();
    const save = page.getByRole('button', { name: 'Simpan Jurnal' });
    const indicator = page.getByTestId('balance-indicator');
    equal(await indicator.textContent(), 'Masukkan nilai debit dan kredit', 'indicator of an empty form');
    await page.getByLabel('Keterangan *').fill('Setoran modal awal');
    await page.getByLabel('Akun baris 1').selectOption({ label: '1-1000 — Kas' });
    await page.getByLabel('Debit baris 1').fill('5.000.000');
    await page.getByLabel('Akun baris 2').selectOption({ label: '3-1000 — Modal Pemilik' });
    await page.getByLabel('Kredit baris 2').fill('4.950.000');
    equal(await indicator.textContent(), '✕ Selisih: Rp 50.000', 'indicator while unbalanced');
    await shot(page, 'journal-form');
    assert(await save.isDisabled(), 'an unbalanced entry cannot be saved');
    await page.getByLabel('Kredit baris 2').fill('5000000');
    equal(await indicator.textContent(), '✓ Seimbang', 'indicator once balanced');
    await save.click();
    await page.getByText('1 entri jurnal tercatat').waitFor();
    const first = page.getByTestId('journal-entry').first();
    equal(
      (await first.locator('td').allTextContents()).slice(0, 5),
      ['#1', new Date().toISOString().slice(0, 10), 'Setoran modal awal', '5.000.000', '5.000.000'],
      'posted entry row',
    );

    // ---- Journal: an unbalanced entry is refused by the books ----
    // A credit without an account counts in the form's totals but is not sent.
    await page.getByRole('button', { name: '+ Jurnal Baru' }).click();
    await page.getByLabel('Keterangan *').fill('Beli ATK');
    await page.getByLabel('Akun baris 1').selectOption({ label: '1-5000 — Perlengkapan' });
    await page.getByLabel('Debit baris 1').fill('100000');
    await page.getByLabel('Kredit baris 2').fill('100000');
    equal(await indicator.textContent(), '✓ Seimbang', 'the form alone sees a balance');
    await save.click();
    await waitFor(
      async () => (await messages()).includes('Gagal menyimpan: Debit dan kredit tidak seimbang'),
      'the refusal "Debit dan kredit tidak seimbang"',
    );
    equal(await page.getByLabel('Keterangan *').inputValue(), 'Beli ATK', 'form kept after the refusal');
    equal((await env.host.invoke('list_journal_entries', { organizationId: org.id })).value.length, 1, 'entries after the refusal');

    // Choosing the missing account makes it a proper entry.
    await page.getByLabel('Akun baris 2').selectOption({ label: '1-1000 — Kas' });
    await save.click();
    await page.getByText('2 entri jurnal tercatat').waitFor();

    // ---- Voiding: the entry is marked and a reversal is posted ----
    await env.host.answerDialogs({ ask: ['Yes'] });
    await page.getByTestId('journal-entry').filter({ hasText: 'Beli ATK' }).getByTitle('Batalkan').click();
    await page.getByText('[KOREKSI] Pembatalan: Beli ATK').waitFor();
    const voided = page.getByTestId('journal-entry').filter({ hasText: '[BATAL] Beli ATK' });
    equal(await voided.locator('.badge').textContent(), 'BATAL', 'badge of the voided entry');
    equal(await voided.getByTitle('Batalkan').count(), 0, 'a voided entry cannot be cancelled again');
    const entries = (await env.host.invoke('list_journal_entries', { organizationId: org.id })).value;
    const reversal = entries.find((e) => e.source_type === 'reversal');
    const reversed = reversal.lines.map((l) => [l.account_code, l.debit_amount, l.credit_amount]).sort();
    equal(reversed, [['1-1000', 100000, 0], ['1-5000', 0, 100000]], 'reversal lines');
    equal(reversal.entry_number, 3, 'reversal number');
    await shot(page, 'journal-list');

    // ---- Recurring transactions: monthly, due since last month, posted at the next start ----
    await nav('Berulang');
    await page.getByText('Belum ada transaksi berulang').waitFor();
    await page.getByRole('button', { name: '+ Tambah Jadwal' }).first().click();
    const start = firstOfUtcMonth(-1);
    await page.getByLabel('Kategori Beban *').selectOption({ label: 'Beban Listrik' });
    await page.getByLabel('Jumlah (Rp) *').fill('750000');
    await page.getByLabel('Keterangan *').fill('Listrik kantor bulanan');
    await page.getByLabel('Mulai Dari').fill(start);
    equal(
      await page.getByLabel('Tanggal Jatuh Tempo (per bulan)').locator('option').count(),
      28,
      'days offered for a monthly schedule',
    );
    await page.getByRole('button', { name: 'Simpan Jadwal' }).click();
    const row = page.getByTestId('scheduled-row');
    await row.waitFor();
    equal(
      await row.locator('td').allTextContents(),
      ['Listrik kantor bulanan', 'Beban Listrik', 'Rp 750.000', 'Tgl 1 / bulan', start, ''],
      'schedule row before the next start',
    );

    // The next start of the page posts what has fallen due: last month's and this month's.
    await page.reload();
    await page.locator('.app-shell').waitFor({ timeout: 15000 });
    await waitFor(async () => {
      const list = (await env.host.invoke('list_journal_entries', { organizationId: org.id })).value;
      return list.filter((e) => e.source_type === 'scheduled').length === 2;
    }, 'the two due occurrences to be posted');
    await nav('Berulang');
    await page.getByText(firstOfUtcMonth(1)).waitFor();
    await nav('Jurnal Umum');
    const posted = page.getByTestId('journal-entry').filter({ hasText: 'Listrik kantor bulanan' });
    await posted.first().waitFor();
    equal(
      (await posted.evaluateAll((rows) => rows.map((r) => r.children[1].textContent))).sort(),
      [start, firstOfUtcMonth(0)],
      'dates of the posted occurrences',
    );
    equal(await page.getByText('5 entri jurnal tercatat').count(), 1, 'entries after the run');

    // Asking again posts nothing more.
    await nav('Berulang');
    await page.getByRole('button', { name: 'Proses Jatuh Tempo' }).click();
    await page.getByText('0 transaksi berulang berhasil diproses.').waitFor();
    await shot(page, 'scheduled');

    // ---- Danger zone: No keeps everything, Yes deletes the organization ----
    await nav('Pengaturan');
    await answerNo(env, page, page.getByRole('button', { name: 'Hapus Organisasi' }));
    equal((await env.host.invoke('get_organization')).value?.id, org.id, 'organization after answering No');
    await env.host.answerDialogs({ ask: ['Yes'] });
    await page.getByRole('button', { name: 'Hapus Organisasi' }).click();
    await page.getByText('Selamat Datang di Brivel! 👋').waitFor();
    equal((await env.host.invoke('get_organization')).value, null, 'organization after deleting it');
    equal((await env.host.invoke('list_scheduled_transactions', { organizationId: org.id })).value, [], 'schedules left behind');
    await b.close();
  });
}

async function waitFor(check, what, timeoutMs = 10000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

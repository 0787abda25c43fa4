// Banking and the month-end close as a newcomer meets them: a bank account made on the bank
// page, a statement file (written here) imported and one line matched with its journal entry;
// an asset registered on the assets page and a rent bill completed on the closing page, the
// month's depreciation run and an adjustment booked there; the month closed, the refusals a
// closed month gives, and the month opened again.
import { rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { tempFolder } from '../host.mjs';

const CLOSED_ADJUSTMENT = 'Periode untuk tanggal ini sudah ditutup dan tidak dapat diubah. Gunakan tanggal dalam periode yang masih terbuka.';
const CLOSED_DELETE = 'Aset ini memiliki jurnal penyusutan pada periode yang sudah ditutup; periode itu tidak dapat diubah, sehingga aset ini tidak dapat dihapus.';

export function register(t) {
  const { scenario, assert, equal, newBrowser, loginCard, signUp, screenshots, requireCommands, hostCall, freshOrganization } = t;
  const shot = screenshots('banking');

  scenario('banking: statement import and reconciliation, assets, depreciation from the closing page, close and unlock', async (env) => {
    await requireCommands(env, ['import_bank_statement', 'run_depreciation', 'get_closing_checklist', 'finalize_closing', 'create_bill', 'delete_organization']);
    const call = hostCall(env);

    // A fresh organization, so the month below holds only what this scenario books.
    const { org, acc } = await freshOrganization(env, { name: 'Kopi Nusantara', business_type: 'fnb' });

    // The books of March 2024: a customer's deposit into the bank, and a year of shop rent bought.
    const deposit = await call('create_journal_entry', {
      input: {
        organization_id: org.id,
        date: '2024-03-05',
        description: 'Setoran penjualan',
        lines: [
          { account_id: acc('1-2000'), debit_amount: 500000, credit_amount: 0 },
          { account_id: acc('4-1000'), debit_amount: 0, credit_amount: 500000 },
        ],
      },
    });
    const supplier = await call('create_contact', { input: { organization_id: org.id, name: 'Pemilik Ruko', contact_type: 'supplier' } });
    const bill = await call('create_bill', {
      input: {
        organization_id: org.id,
        contact_id: supplier.id,
        date: '2024-03-03',
        due_date: '2024-03-03',
        category: 'rent_asset',
        is_paid: true,
        lines: [{ description: 'Sewa ruko 12 bulan', quantity: 1, unit_price: 24000000 }],
      },
    });

    const dir = tempFolder('brivel-e2e-statement-').dir;
    const statement = path.join(dir, 'mutasi-maret.csv');
    // Exported the way Indonesian internet banking does it: BOM, CRLF, a header, debit and credit columns.
    writeFileSync(statement, '\uFEFFTanggal;Keterangan;Debet;Kredit\r\n05/03/2024;Setoran pelanggan;0;500.000,00\r\n06/03/2024;Biaya admin;15.000;0\r\n\r\n');

    const b = await newBrowser(env, { cloud: 'offline' });
    const { page } = b;
    const messages = async () => (await env.host.messages()).map((m) => m.message);
    const waitForMessage = async (text) => {
      for (let i = 0; i < 100; i++) {
        if ((await messages()).includes(text)) return;
        await page.waitForTimeout(100);
      }
      throw new Error(`message not shown: ${text}; shown: ${JSON.stringify(await messages())}`);
    };
    const nav = (label) => page.locator('.nav-item', { hasText: label }).click();

    await page.goto(env.host.pageUrl);
    await loginCard(page).waitFor();
    await signUp(page, { name: 'Rahmat Hidayat', email: 'rahmat@kopi.id', password: 'rahasia123' });
    await page.locator('.app-shell').waitFor({ timeout: 15000 });

    // ---- Bank page: account, import, reconciliation ----
    await nav('Bank');
    await page.getByText('Belum ada rekening bank').waitFor();
    await page.getByRole('button', { name: '+ Tambah Rekening' }).click();
    await page.getByLabel('Nama Rekening *').fill('Rekening Operasional');
    await page.getByLabel('Nama Bank').fill('BCA');
    await page.getByLabel('No. Rekening').fill('8800112233');
    await page.getByLabel('Akun COA *').selectOption({ label: '1-2000 — Bank' });
    await page.getByRole('button', { name: 'Simpan', exact: true }).click();
    await page.getByRole('button', { name: 'Rekening Operasional', pressed: true }).waitFor();
    await page.getByText('BCA — 8800112233').waitFor();

    await env.host.answerDialogs({ open: [statement] });
    await page.getByRole('button', { name: 'Impor Mutasi CSV' }).click();
    await page.getByText('✓ Berhasil impor 2 transaksi').waitFor();
    const depositRow = page.locator('.bank-lines tbody tr', { hasText: 'Setoran pelanggan' });
    await depositRow.waitFor();
    equal((await depositRow.locator('td').allTextContents()).slice(0, 4), ['2024-03-05', 'Setoran pelanggan', '+Rp 500.000', 'Belum'], 'imported deposit line');
    const feeRow = page.locator('.bank-lines tbody tr', { hasText: 'Biaya admin' });
    equal(await feeRow.locator('td').nth(2).textContent(), '-Rp 15.000', 'imported fee line');

    await depositRow.getByRole('button', { name: 'Cocokkan' }).click();
    const panel = page.getByRole('dialog', { name: 'Cocokkan Transaksi' });
    const candidate = panel.locator('tr.bank-candidate-match', { hasText: 'Setoran penjualan' });
    await candidate.waitFor();
    equal(await candidate.locator('td').first().textContent(), `JE-${deposit.entry_number}`, 'matching candidate');
    await shot(page, 'match-panel');
    await candidate.getByRole('button', { name: 'Pilih' }).click();
    await panel.waitFor({ state: 'detached' });
    await depositRow.getByText('Cocok', { exact: true }).waitFor();
    await page.getByText('1 transaksi', { exact: true }).waitFor();
    const bankAccount = (await call('list_bank_accounts', { organizationId: org.id }))[0];
    const summary = await call('get_reconciliation_summary', { bankAccountId: bankAccount.id });
    equal([summary.reconciled_count, summary.outstanding_count, summary.statement_balance], [1, 1, 500000 - 15000], 'reconciliation after one match');
    await shot(page, 'bank');

    // ---- Assets page: a coffee machine bought in February ----
    await nav('Aset');
    await page.getByRole('button', { name: 'Tambah Aset Pertama' }).click();
    await page.getByLabel('Nama').fill('Mesin Kopi');
    await page.getByLabel('Tanggal Perolehan').fill('2024-02-10');
    await page.getByLabel('Nilai Perolehan (Rp)').fill('12000000');
    await page.getByLabel('Masa Manfaat (bulan)').fill('12');
    await page.getByText('Penyusutan per bulan: Rp 1.000.000').waitFor();
    await page.getByRole('button', { name: 'Simpan Aset' }).click();
    const machineRow = page.locator('tr', { hasText: 'Mesin Kopi' });
    await machineRow.waitFor();
    equal(await machineRow.locator('td').first().textContent(), 'AST-0001', 'first asset code');

    // ---- Closing page: March 2024 ----
    await nav('Tutup Buku');
    await page.getByLabel('Tahun').fill('2024');
    await page.getByLabel('Bulan').selectOption('3');
    await page.getByText('Periode: 2024-03-01 s/d 2024-03-31').waitFor();
    await page.getByText('1 pembelian aset/sewa belum dilengkapi masa manfaat').waitFor();
    const closeButton = page.getByRole('button', { name: 'Tutup Periode Maret 2024' });
    assert(await closeButton.isDisabled(), 'the close button waits for the rent bill');

    const billBox = page.locator('.closing-bill', { hasText: bill.bill_number });
    await billBox.getByRole('button', { name: 'Lengkapi Info' }).click();
    await billBox.getByText('≈ Rp 2.000.000/bulan').waitFor();
    await billBox.getByLabel('Nama').fill('Sewa Ruko Jl. Melati');
    await billBox.getByRole('button', { name: 'Simpan', exact: true }).click();
    await page.getByText('Semua aset/sewa sudah dilengkapi masa manfaat').waitFor();
    equal(await page.locator('.closing-bill').count(), 0, 'pending bills after completing the rent');

    await page.getByRole('button', { name: /Hitung Penyusutan/ }).click();
    // February and March of the machine, March of the rent.
    await waitForMessage('3 jurnal penyusutan berhasil dibuat.');
    const depreciation = page.locator('.closing-adjustment', { hasText: 'Penyusutan Mesin Kopi' });
    await depreciation.waitFor();
    assert((await depreciation.textContent()).includes('2024-03-28'), 'March depreciation entry dated the 28th');

    await page.getByRole('button', { name: 'Tambah Penyesuaian' }).click();
    await page.getByLabel('Keterangan').fill('Akrual beban listrik Maret');
    await page.getByLabel('Akun baris 1').selectOption(acc('5-1001'));
    await page.getByLabel('Debit baris 1').fill('250000');
    await page.getByLabel('Akun baris 2').selectOption(acc('1-1000'));
    await page.getByLabel('Kredit baris 2').fill('250000');
    await page.getByRole('button', { name: 'Simpan Penyesuaian' }).click();
    await page.locator('.closing-adjustment', { hasText: 'Akrual beban listrik Maret' }).waitFor();

    assert(await closeButton.isEnabled(), 'the close button is live once the checklist is resolved');
    await shot(page, 'closing-open');
    await env.host.answerDialogs({ ask: ['Yes'] });
    await closeButton.click();
    await page.getByText('✓ Periode Maret 2024 sudah ditutup').waitFor();
    equal(await page.getByRole('button', { name: /Tutup Periode/ }).count(), 0, 'close button in a closed month');
    equal(await page.getByText('Persiapan Sebelum Tutup Buku').count(), 0, 'preparation card in a closed month');
    await shot(page, 'closing-closed');

    // ---- The refusals of a closed month ----
    const again = await env.host.invoke('finalize_closing', { organizationId: org.id, periodStart: '2024-03-01', periodEnd: '2024-03-31', periodType: 'monthly' });
    equal([again.ok, again.value], [false, 'Periode ini sudah ditutup'], 'closing the month twice');
    const late = await env.host.invoke('create_adjustment_entry', {
      input: {
        organization_id: org.id,
        date: '2024-03-31',
        description: 'Koreksi terlambat',
        lines: [
          { account_id: acc('5-1001'), debit_amount: 1000, credit_amount: 0 },
          { account_id: acc('1-1000'), debit_amount: 0, credit_amount: 1000 },
        ],
      },
    });
    equal([late.ok, late.value], [false, CLOSED_ADJUSTMENT], 'adjustment in the closed month');

    // The page asks the backend first: a refused delete shows the refusal and asks nothing.
    await nav('Aset');
    await page.locator('tr', { hasText: 'Mesin Kopi' }).getByRole('button', { name: 'Hapus' }).click();
    await waitForMessage('Gagal menghapus: ' + CLOSED_DELETE);
    await page.locator('tr', { hasText: 'Mesin Kopi' }).waitFor();

    // ---- Unlock (no page offers it), then the month is open again ----
    equal(await call('unlock_period', { organizationId: org.id, periodStart: '2024-03-01', periodEnd: '2024-03-31' }), 'Periode berhasil dibuka kembali', 'unlock');
    await nav('Tutup Buku');
    await page.getByLabel('Tahun').fill('2024');
    await page.getByLabel('Bulan').selectOption('3');
    await page.getByRole('button', { name: 'Tutup Periode Maret 2024' }).waitFor();
    equal(await page.getByText('✓ Periode Maret 2024 sudah ditutup').count(), 0, 'closed banner after unlocking');

    await nav('Aset');
    await env.host.answerDialogs({ ask: ['Yes'] });
    await page.locator('tr', { hasText: 'Mesin Kopi' }).getByRole('button', { name: 'Hapus' }).click();
    await page.locator('tr', { hasText: 'Mesin Kopi' }).waitFor({ state: 'detached' });
    const left = await call('list_fixed_assets', { organizationId: org.id });
    equal(left.map((a) => a.asset.name), ['Sewa Ruko Jl. Melati'], 'assets after deleting the machine');
    await shot(page, 'assets');
    await b.close();
    rmSync(dir, { recursive: true, force: true });
  });
}

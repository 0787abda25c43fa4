// The trading cycle through the real pages against the headless backend: contacts, a bill
// that brings stock in, an invoice that sells it, partial and full payments with their
// statuses, an expense, product imports from a spreadsheet, a CSV file and the page's own
// template, a stock count and the product's movements. Figures on the pages are checked
// against what the backend itself answers.
import { createRequire } from 'node:module';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { repoRoot, tempFolder } from '../host.mjs';

const require = createRequire(path.join(repoRoot, 'app/ui/package.json'));
const XLSX = require('@e965/xlsx');

const money = (n) => 'Rp ' + n.toLocaleString('id-ID');

export function register(t) {
  t.scenario('trade: contacts, bill, invoice with payments, expense, product imports, stock count and movements', async (env) => {
    const org = await t.ensureOrganization(env, null);
    if (!org) t.skip('the shell is not reachable: the backend lacks the organization commands');
    if (!(await env.host.hasCommand('list_invoices', { organizationId: org.id }))) t.skip('the backend lacks the trade commands');

    const files = tempFolder('brivel-trade-').dir;
    const b = await t.newBrowser(env);
    const { page } = b;
    const call = async (cmd, args) => {
      const r = await env.host.invoke(cmd, args);
      t.assert(r.ok, `${cmd} failed: ${JSON.stringify(r.value)}`);
      return r.value;
    };
    const go = async (label, heading) => {
      await page.locator('.nav-item', { hasText: label }).first().click();
      await page.getByRole('heading', { name: heading, exact: true }).waitFor();
    };
    const status = () => page.getByTestId('detail-status').textContent();
    const waitStatus = async (label) => {
      await page.getByTestId('detail-status').filter({ hasText: label }).waitFor();
      t.equal(await status(), label, 'status badge');
    };

    try {
      await page.goto(env.host.pageUrl);
      await t.loginCard(page).waitFor();
      await t.signUp(page, { name: 'Sari', email: 'sari@toko.id', password: 'rahasia123' });
      await page.locator('.app-shell').waitFor({ timeout: 15000 });

      // ---- Contacts ----
      await go('Kontak', 'Kontak');
      for (const [name, type, phone] of [['Bu Sari Warung', 'customer', '081234'], ['PT Grosir Jaya', 'supplier', '']]) {
        await page.getByRole('button', { name: '+ Tambah Kontak' }).click();
        await page.getByLabel('Nama *').fill(name);
        await page.getByLabel('Tipe *').selectOption(type);
        if (phone) await page.getByLabel('Telepon').fill(phone);
        await page.getByRole('button', { name: 'Simpan', exact: true }).click();
        await page.locator('tbody tr', { hasText: name }).waitFor();
      }
      const contacts = await call('list_contacts', { organizationId: org.id });
      const customer = contacts.find((c) => c.name === 'Bu Sari Warung');
      const supplier = contacts.find((c) => c.name === 'PT Grosir Jaya');
      t.equal([customer?.contact_type, supplier?.contact_type], ['customer', 'supplier'], 'stored contact types');
      await page.getByText(`Kelola data pelanggan dan supplier (${contacts.length} kontak)`).waitFor();

      // ---- A product to trade ----
      await go('Produk', 'Produk & Inventaris');
      await page.getByRole('button', { name: '+ Tambah Produk' }).first().click();
      await page.getByLabel('Nama Produk *').fill('Beras Premium 5 kg');
      await page.getByLabel('SKU').fill('BRS-5');
      await page.getByLabel('Kategori').fill('Sembako');
      await page.getByLabel('Harga Jual (Rp)').fill('75000');
      await page.getByRole('button', { name: 'Simpan', exact: true }).click();
      await page.locator('tbody tr', { hasText: 'Beras Premium 5 kg' }).waitFor();
      const beras = (await call('list_products', { organizationId: org.id })).find((p) => p.name === 'Beras Premium 5 kg');
      t.equal([beras.sku, beras.quantity_on_hand, beras.selling_price], ['BRS-5', 0, 75000], 'created product');

      // ---- Buy stock on a bill ----
      const qtyIn = 10;
      const costIn = 60000;
      await go('Pembelian', 'Pembelian');
      await page.getByRole('button', { name: '+ Tagihan Baru' }).click();
      await page.getByLabel('Supplier *').selectOption({ label: 'PT Grosir Jaya' });
      await page.getByLabel('Kategori Pembelian *').selectOption('inventory');
      await page.getByLabel('Produk baris 1').selectOption({ label: 'Beras Premium 5 kg' });
      t.equal(await page.getByLabel('Deskripsi baris 1').inputValue(), 'Beras Premium 5 kg', 'description from the product');
      await page.getByLabel('Qty baris 1').fill(String(qtyIn));
      await page.getByLabel('Harga baris 1').fill(String(costIn));
      t.equal(await page.getByTestId('form-total').textContent(), money(qtyIn * costIn), 'bill form total');
      await page.getByRole('button', { name: 'Simpan Tagihan' }).click();
      const billRow = page.locator('tbody tr', { hasText: 'PT Grosir Jaya' });
      await billRow.waitFor();
      const [bill] = await call('list_bills', { organizationId: org.id });
      t.equal([bill.total_amount, bill.status, bill.category], [qtyIn * costIn, 'unpaid', 'inventory'], 'stored bill');
      t.equal(
        (await billRow.locator('td').allTextContents()).slice(0, 6),
        [bill.bill_number, 'PT Grosir Jaya', bill.date, bill.due_date, money(bill.total_amount), 'Belum Dibayar'],
        'bill row',
      );
      // Pay the bill in full through "Lunasi".
      await billRow.getByRole('button', { name: 'Bayar' }).click();
      await waitStatus('Belum Dibayar');
      await page.getByRole('button', { name: 'Lunasi' }).click();
      await page.getByRole('button', { name: 'Bayar', exact: true }).click();
      await waitStatus('Lunas');
      t.equal(await page.getByText('Tambah Pembayaran').count(), 0, 'payment card of a paid bill');
      t.equal((await call('get_bill_detail', { billId: bill.id })).remaining, 0, 'bill remaining');

      // ---- Sell on an invoice ----
      const qtyOut = 4;
      await go('Penjualan', 'Penjualan');
      await page.getByRole('button', { name: '+ Faktur Baru' }).click();
      await page.getByLabel('Pelanggan *').selectOption({ label: 'Bu Sari Warung' });
      await page.getByLabel('Produk baris 1').selectOption({ label: 'Beras Premium 5 kg' });
      t.equal(await page.getByLabel('Harga baris 1').inputValue(), '75.000', 'price from the selling price, as the page writes amounts');
      await page.getByLabel('Qty baris 1').fill(String(qtyOut));
      const invoiceTotal = qtyOut * 75000;
      t.equal(await page.getByTestId('form-total').textContent(), money(invoiceTotal), 'invoice form total');
      await page.getByRole('button', { name: 'Simpan Faktur' }).click();
      const invoiceRow = page.locator('tbody tr', { hasText: 'Bu Sari Warung' });
      await invoiceRow.waitFor();
      const [invoice] = await call('list_invoices', { organizationId: org.id });
      t.equal([invoice.total_amount, invoice.status], [invoiceTotal, 'unpaid'], 'stored invoice');
      t.equal((await invoiceRow.locator('td').nth(5).textContent()), 'Belum Dibayar', 'invoice row status');

      // The customer now owes the invoice's total; the contacts page shows the backend's figure.
      await go('Kontak', 'Kontak');
      const owed = (await call('list_contacts', { organizationId: org.id })).find((c) => c.id === customer.id).outstanding_receivable;
      t.equal(owed, invoiceTotal, 'outstanding receivable');
      await page.locator('tbody tr', { hasText: 'Bu Sari Warung' }).locator('td').nth(3).filter({ hasText: money(owed) }).waitFor();

      // Partial, then full payment.
      await go('Penjualan', 'Penjualan');
      await page.locator('tbody tr', { hasText: 'Bu Sari Warung' }).getByRole('button', { name: 'Bayar' }).click();
      await waitStatus('Belum Dibayar');
      const partial = 100000;
      await page.getByLabel('Jumlah (Rp)').fill(String(partial));
      await page.getByRole('button', { name: 'Terima' }).click();
      await waitStatus('Sebagian');
      t.equal(await page.getByTestId('figure-Sisa Piutang').textContent(), money(invoiceTotal - partial), 'remaining after the partial payment');
      t.equal((await call('get_invoice_detail', { invoiceId: invoice.id })).invoice.status, 'partial', 'stored status after the partial payment');
      // An overpayment is refused with the backend's message.
      // The host keeps every message of the run: look only at those shown from here on.
      const shownBefore = (await env.host.messages()).length;
      await page.getByLabel('Jumlah (Rp)').fill(String(invoiceTotal));
      await page.getByRole('button', { name: 'Terima' }).click();
      await page.waitForFunction(async () => true);
      let messages = [];
      for (let i = 0; i < 50 && messages.length === 0; i++) {
        messages = (await env.host.messages()).slice(shownBefore).filter((m) => m.message.startsWith('Gagal: '));
        if (messages.length === 0) await page.waitForTimeout(100);
      }
      t.assert(messages.length === 1 && messages[0].message.startsWith('Gagal: Jumlah bayar'), `overpayment message: ${JSON.stringify(messages)}`);
      await page.getByRole('button', { name: 'Lunasi' }).click();
      await page.getByRole('button', { name: 'Terima' }).click();
      await waitStatus('Lunas');
      t.equal(await page.getByText('Terima Pembayaran').count(), 0, 'payment card of a paid invoice');
      t.equal(await page.locator('tbody tr').count(), 2, 'payment history rows');
      await page.getByRole('button', { name: '← Kembali ke Daftar' }).click();
      await page.locator('tbody tr', { hasText: 'Bu Sari Warung' }).locator('td', { hasText: 'Lunas' }).waitFor();
      t.equal(await page.locator('tbody tr', { hasText: 'Bu Sari Warung' }).getByRole('button', { name: 'Bayar' }).count(), 0, 'no Bayar on a paid invoice');

      // ---- An expense ----
      await go('Biaya', 'Biaya & Beban');
      await page.getByRole('button', { name: '+ Catat Biaya', exact: true }).click();
      await page.getByLabel('Keterangan *').fill('Bayar listrik Maret');
      await page.getByLabel('Jumlah (Rp) *').fill('450000');
      await page.getByRole('button', { name: 'Simpan Biaya' }).click();
      await page.locator('tbody tr', { hasText: 'Bayar listrik Maret' }).waitFor();
      const expenses = await call('list_expenses', { organizationId: org.id });
      t.equal(expenses.map((e) => [e.account_code, e.amount, e.is_paid]), [['5-1002', 450000, true]], 'stored expenses');
      t.equal(await page.getByTestId('expense-total').textContent(), money(450000), 'expense total card');
      t.equal(
        await page.locator('tbody tr', { hasText: 'Bayar listrik Maret' }).locator('td').allTextContents(),
        [expenses[0].date, 'Beban Listrik', 'Bayar listrik Maret', money(450000), 'Dibayar'],
        'expense row',
      );

      // ---- Product imports: a spreadsheet, a CSV file, and the page's own template ----
      const xlsxPath = path.join(files, 'produk.xlsx');
      const book = XLSX.utils.book_new();
      XLSX.utils.book_append_sheet(
        book,
        XLSX.utils.aoa_to_sheet([
          ['nama', 'sku', 'kategori', 'satuan', 'harga_beli', 'harga_jual', 'stok_awal'],
          ['Gula Pasir 1 kg', 'GL-1', 'Sembako', 'kg', 14000, 16500, 40],
          ['Minyak Goreng 2 L', 'MG-2', 'Sembako', 'ltr', 30000, 36000, 3],
        ]),
        'Produk',
      );
      writeFileSync(xlsxPath, XLSX.write(book, { type: 'buffer', bookType: 'xlsx' }));
      const csvPath = path.join(files, 'produk.csv');
      writeFileSync(csvPath, 'nama,sku,kategori,satuan,harga_beli,harga_jual,stok_awal\nTeh Celup 25,TH-25,Minuman,box,9000,12000,30\nKopi Bubuk 200 g,KP-200,Minuman,pcs,18000,25000,0\n');

      await go('Produk', 'Produk & Inventaris');
      const importFrom = async (file, expected) => {
        await env.host.answerDialogs({ open: [file] });
        await page.getByRole('button', { name: 'Import Excel' }).click();
        await page.getByTestId('products-message').filter({ hasText: expected }).waitFor();
        t.equal(await page.getByTestId('products-message').textContent(), expected, `import message for ${path.basename(file)}`);
      };
      await importFrom(xlsxPath, 'Berhasil import 2 produk.');
      await importFrom(csvPath, 'Berhasil import 2 produk.');

      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Template' }).click()]);
      t.equal(download.suggestedFilename(), 'template_produk.xlsx', 'template file name');
      await page.getByText('Template berhasil diunduh. Isi data lalu import kembali.').waitFor();
      const templatePath = path.join(files, 'template_produk.xlsx');
      await download.saveAs(templatePath);
      await importFrom(templatePath, 'Berhasil import 3 produk.');

      let products = await call('list_products', { organizationId: org.id });
      const byName = Object.fromEntries(products.map((p) => [p.name, p]));
      t.equal(
        ['Gula Pasir 1 kg', 'Minyak Goreng 2 L', 'Teh Celup 25', 'Kopi Bubuk 200 g'].map((n) => [byName[n]?.unit, byName[n]?.average_cost, byName[n]?.quantity_on_hand]),
        [['kg', 14000, 40], ['ltr', 30000, 3], ['box', 9000, 30], ['pcs', 18000, 0]],
        'imported products',
      );
      // Every sample row of the downloaded template arrives whole, column for column.
      const [, ...sampleRows] = XLSX.utils.sheet_to_json(XLSX.readFile(templatePath).Sheets.Produk, { header: 1 });
      t.equal(sampleRows.length, 3, 'template sample rows');
      const bySku = Object.fromEntries(products.map((p) => [p.sku, p]));
      t.equal(
        sampleRows.map(([, sku]) => {
          const p = bySku[sku];
          return p && [p.name, p.sku, p.category, p.unit, p.average_cost, p.selling_price, p.quantity_on_hand];
        }),
        sampleRows,
        'template products as imported',
      );
      await page.getByText(`${products.length} produk terdaftar`).waitFor();
      const summary = await call('get_product_summary', { organizationId: org.id });
      t.equal(
        [
          await page.getByTestId('summary-total').textContent(),
          await page.getByTestId('summary-out').textContent(),
          await page.getByTestId('summary-low').textContent(),
          await page.getByTestId('summary-value').textContent(),
        ],
        [String(summary.total_products), String(summary.out_of_stock), String(summary.low_stock), money(summary.total_inventory_value)],
        'summary cards',
      );

      // ---- Stock count: one unit of rice is missing ----
      const onHand = qtyIn - qtyOut;
      t.equal(products.find((p) => p.id === beras.id).quantity_on_hand, onHand, 'rice on hand before the count');
      await page.getByRole('button', { name: 'Stock Opname' }).click();
      await page.getByRole('heading', { name: 'Stock Opname' }).waitFor();
      const riceCount = page.getByLabel('Stok fisik Beras Premium 5 kg');
      t.equal(await riceCount.inputValue(), String(onHand), 'counted quantity preset');
      await riceCount.fill(String(onHand - 1));
      await page.locator('tr', { has: riceCount }).locator('td').nth(3).filter({ hasText: '-1' }).waitFor();
      await page.getByRole('button', { name: 'Simpan Opname' }).click();
      await page.getByTestId('opname-result').waitFor();
      t.equal(
        await page.getByTestId('opname-result').textContent(),
        `Disesuaikan: 1 produk · Tidak berubah: ${products.length - 1} produk`,
        'stock count result',
      );
      await page.getByText('Jurnal penyesuaian telah dibuat.').waitFor();
      await page.getByRole('button', { name: 'Kembali ke Produk' }).click();
      products = await call('list_products', { organizationId: org.id });
      t.equal(products.find((p) => p.id === beras.id).quantity_on_hand, onHand - 1, 'rice on hand after the count');
      const riceRow = page.locator('tbody tr', { hasText: 'Beras Premium 5 kg' });
      t.equal(await riceRow.locator('td').nth(5).textContent(), String(onHand - 1), 'rice stock cell');

      // ---- The rice's movements ----
      await riceRow.locator('td').first().click();
      await page.getByRole('heading', { name: 'Beras Premium 5 kg' }).waitFor();
      const mutations = await call('get_product_mutations', { productId: beras.id });
      t.equal(mutations.map((m) => [m.source_type, m.quantity_change]).sort(), [['purchase', qtyIn], ['sale', -qtyOut]], 'stored movements');
      const rows = page.getByTestId('mutation-row');
      t.equal(await rows.count(), mutations.length, 'movement rows');
      for (const [i, m] of mutations.entries()) {
        const cells = await rows.nth(i).locator('td').allTextContents();
        t.equal(
          cells,
          [m.date, m.description, m.source_type === 'purchase' ? 'Masuk' : 'Keluar', m.quantity_change > 0 ? `+${m.quantity_change}` : String(m.quantity_change)],
          `movement row ${i + 1}`,
        );
      }
      mkdirSync(t.artifacts, { recursive: true });
      await page.screenshot({ path: path.join(t.artifacts, 'trade-movements.png'), fullPage: true });
      await page.getByRole('button', { name: '← Kembali' }).click();
      await page.getByRole('heading', { name: 'Produk & Inventaris' }).waitFor();
      await page.screenshot({ path: path.join(t.artifacts, 'trade-products.png'), fullPage: true });
      await go('Penjualan', 'Penjualan');
      await page.getByRole('button', { name: '+ Faktur Baru' }).click();
      await page.getByLabel('Produk baris 1').selectOption({ label: 'Gula Pasir 1 kg' });
      await page.getByRole('button', { name: '+ Tambah Baris' }).click();
      await page.screenshot({ path: path.join(t.artifacts, 'trade-invoice-form.png'), fullPage: true });
    } catch (e) {
      mkdirSync(t.artifacts, { recursive: true });
      await page.screenshot({ path: path.join(t.artifacts, 'trade-failure.png') }).catch(() => {});
      throw e;
    } finally {
      await b.close();
      rmSync(files, { recursive: true, force: true });
    }
  });
}

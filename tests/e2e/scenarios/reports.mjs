// The reporting pages through the real page against the headless backend: a few entries and
// an invoice are booked through the bridge, then the dashboard's figures, the income
// statement, balance sheet and trial balance on the reports page are checked against what
// the backend itself answers, a trial balance is saved as CSV at a path the test gives the
// save dialog, and the notifications page lists what the backend computes.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { tempFolder } from '../host.mjs';

const rp = (n) => (n < 0 ? '-Rp ' : 'Rp ') + Math.abs(n).toLocaleString('id-ID');
const rupiah = (n) => (n < 0 ? '-Rp ' : 'Rp ') + Math.abs(n).toLocaleString('id-ID');
// "1 Februari 2026": a calendar date as the page's export confirmation names it.
const longDate = (date) => new Intl.DateTimeFormat('id-ID', { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' }).format(new Date(date + 'T00:00:00Z'));
const utcDate = (offsetDays = 0) => new Date(Date.now() + offsetDays * 86_400_000).toISOString().slice(0, 10);

export function register(t) {
  const { scenario, assert, equal, newBrowser, loginCard, signUp, screenshots, requireCommands, hostCall, freshOrganization } = t;
  const shot = screenshots('reports');

  scenario('reports: dashboard figures, statements on the reports page, a CSV export and the notifications', async (env) => {
    await requireCommands(env, ['generate_income_statement', 'get_dashboard_extra', 'get_notifications', 'export_trial_balance_csv', 'create_invoice', 'delete_organization']);
    const call = hostCall(env);

    // A fresh organization, so every figure below comes from what this scenario books.
    const { org, acc } = await freshOrganization(env, { name: 'Warung Berkah', business_type: 'dagang' });

    const today = utcDate();
    const capital = 10_000_000;
    const cashSale = 2_500_000;
    const rent = 1_000_000;
    const entry = (description, debit, credit, amount) =>
      call('create_journal_entry', {
        input: {
          organization_id: org.id,
          date: today,
          description,
          lines: [
            { account_id: acc(debit), debit_amount: amount, credit_amount: 0 },
            { account_id: acc(credit), debit_amount: 0, credit_amount: amount },
          ],
        },
      });
    await entry('Setoran modal awal', '1-1000', '3-1000', capital);
    await entry('Penjualan tunai', '1-1000', '4-1000', cashSale);
    await entry('Bayar sewa toko', '5-1001', '1-1000', rent);

    // An invoice long past its due date: a receivable and an overdue notice.
    const customer = await call('create_contact', { input: { organization_id: org.id, name: 'Bu Ani Katering', contact_type: 'customer' } });
    const invoiceQty = 3;
    const invoicePrice = 500_000;
    const invoice = await call('create_invoice', {
      input: {
        organization_id: org.id,
        contact_id: customer.id,
        date: utcDate(-40),
        due_date: utcDate(-30),
        notes: null,
        lines: [{ product_id: null, description: 'Nasi kotak', quantity: invoiceQty, unit_price: invoicePrice }],
      },
    });
    // A product with no stock: an out-of-stock notice.
    if (await env.host.hasCommand('create_product', {})) {
      await call('create_product', { input: { organization_id: org.id, name: 'Gula Pasir 1 kg', unit: 'pcs', initial_cost: 0, initial_quantity: 0 } });
    }

    const metrics = await call('get_dashboard_metrics', { organizationId: org.id });
    const extra = await call('get_dashboard_extra', { organizationId: org.id });
    equal(
      [metrics.cash_position, metrics.total_receivables, metrics.monthly_profit],
      [capital + cashSale - rent, invoiceQty * invoicePrice, cashSale - rent],
      'backend dashboard metrics',
    );

    const files = tempFolder('brivel-e2e-reports-').dir;
    const b = await newBrowser(env, { cloud: 'offline' });
    const { page } = b;
    const messagesBefore = (await env.host.messages()).length;
    const waitForMessage = async (text) => {
      for (let i = 0; i < 100; i++) {
        const shown = (await env.host.messages()).slice(messagesBefore).map((m) => m.message);
        if (shown.includes(text)) return;
        await page.waitForTimeout(100);
      }
      throw new Error(`message not shown: ${text}`);
    };

    let note;
    try {
      await page.goto(env.host.pageUrl);
      await loginCard(page).waitFor();
      await signUp(page, { name: 'Ani', email: 'ani@warung.id', password: 'rahasia123' });
      await page.locator('.app-shell').waitFor({ timeout: 15000 });

      // ---- Dashboard ----
      await page.getByText('Selamat datang, Warung Berkah').waitFor();
      const value = (id) => page.getByTestId(id).getByTestId('metric-value');
      await value('metric-cash').waitFor();
      // The cards show this month's figures, the same as the income statement of the month.
      const month = metrics.period_results.find((r) => r.period === 'month');
      equal([month.revenue, month.expense], [cashSale, rent], 'backend figures of this month');
      equal(
        [await value('metric-revenue').textContent(), await value('metric-expense').textContent(), await value('metric-profit').textContent(), await value('metric-cash').textContent()],
        [rupiah(month.revenue), rupiah(month.expense), rupiah(metrics.monthly_profit), rupiah(metrics.cash_position)],
        'dashboard figure cards',
      );
      const recent = await page.getByTestId('recent-amount').allTextContents();
      equal(recent, extra.recent_transactions.map((x) => (x.is_income ? '+' : '-') + rupiah(x.amount)), 'recent activity amounts');
      const attention = await page.getByTestId('attention-card').locator('li').allTextContents();
      assert(attention.includes('Piutang belum dibayar: ' + rupiah(metrics.total_receivables)), `attention list: ${JSON.stringify(attention)}`);
      await shot(page, 'dashboard');

      // ---- Reports ----
      await page.locator('.nav-item', { hasText: 'Laporan' }).click();
      await page.getByRole('heading', { name: 'Laporan', exact: true }).waitFor();
      const start = utcDate(-45);
      await page.getByLabel('Dari Tanggal').fill(start);
      await page.getByLabel('Sampai Tanggal').fill(today);
      const rowValue = (view, label) => page.getByTestId(view).locator('.report-row', { hasText: label }).locator('span').nth(1).textContent();

      await page.getByTestId('report-card-income').click();
      await page.getByTestId('income-statement').waitFor();
      const income = await call('generate_income_statement', { organizationId: org.id, startDate: start, endDate: today });
      equal([income.total_revenue, income.total_expense], [cashSale + invoiceQty * invoicePrice, rent], 'backend income statement');
      equal(
        [await rowValue('income-statement', 'Total Pendapatan'), await rowValue('income-statement', 'Total Beban'), await rowValue('income-statement', 'Laba Bersih')],
        [rp(income.total_revenue), rp(income.total_expense), rp(income.net_profit)],
        'income statement on the page',
      );

      await page.getByTestId('report-card-balance').click();
      await page.getByTestId('balance-sheet').waitFor();
      const balance = await call('generate_balance_sheet', { organizationId: org.id, asOfDate: today });
      equal(
        [await rowValue('balance-sheet', 'Total Aset'), await rowValue('balance-sheet', 'Total L + E')],
        [rp(balance.total_assets), rp(balance.total_liabilities + balance.total_equity)],
        'balance sheet on the page',
      );
      equal(balance.total_assets, capital + cashSale - rent + invoiceQty * invoicePrice, 'backend total assets');

      await page.getByTestId('report-card-trial').click();
      await page.getByTestId('trial-balance').waitFor();
      const trial = await call('generate_trial_balance', { organizationId: org.id, startDate: start, endDate: today });
      const totals = await page.getByTestId('trial-balance').locator('.totals-row td').allTextContents();
      equal(totals, ['TOTAL', rp(trial.total_debit), rp(trial.total_credit)], 'trial balance totals');
      equal(await page.getByTestId('trial-balance').locator('tbody tr').count(), trial.lines.length, 'trial balance rows');
      await page.getByText('✓ Neraca Saldo seimbang').waitFor();
      await shot(page, 'trial-balance');

      // ---- CSV export through the save dialog ----
      const csvPath = path.join(files, 'neraca-saldo.csv');
      await env.host.answerDialogs({ save: [csvPath] });
      await page.getByRole('button', { name: 'Export CSV' }).click();
      const saved = `Berhasil disimpan! Laporan periode ${longDate(start)} – ${longDate(today)}.`;
      await waitForMessage(saved);
      assert(existsSync(csvPath), 'the CSV file should exist at the path the dialog answered');
      const reference = path.join(files, 'reference.csv');
      await call('export_trial_balance_csv', { input: { organization_id: org.id, start_date: start, end_date: today, file_path: reference } });
      equal(readFileSync(csvPath, 'utf8'), readFileSync(reference, 'utf8'), 'the page export and the backend export of the same period');

      // ---- PDF export: a file when the backend can write one, else the failure text ----
      const pdfPath = path.join(files, 'neraca-saldo.pdf');
      await env.host.answerDialogs({ save: [pdfPath] });
      const beforePdf = (await env.host.messages()).length;
      await page.getByRole('button', { name: 'Export PDF' }).click();
      let pdfMessage;
      for (let i = 0; i < 100 && !pdfMessage; i++) {
        pdfMessage = (await env.host.messages()).slice(beforePdf).map((m) => m.message)[0];
        if (!pdfMessage) await page.waitForTimeout(100);
      }
      if (await env.host.hasCommand('export_report_pdf', {})) {
        equal(pdfMessage, saved, 'message after the PDF export');
        equal(readFileSync(pdfPath).subarray(0, 5).toString('latin1'), '%PDF-', 'start of the PDF file');
      } else {
        assert(pdfMessage?.startsWith('Gagal export: '), `message without a PDF command: ${pdfMessage}`);
        note = 'the backend has no PDF export yet; its failure text was checked';
      }

      // ---- Tax estimate of the current year ----
      await page.getByTestId('report-card-tax').click();
      await page.getByTestId('tax-estimation').waitFor();
      const year = new Date().getFullYear();
      const taxEstimate = await call('generate_tax_estimation', { organizationId: org.id, year });
      const taxTotals = await page.getByTestId('tax-estimation').locator('.totals-row td').allTextContents();
      equal(taxTotals.slice(0, 3), ['TOTAL', rp(taxEstimate.total_revenue), rp(taxEstimate.total_tax)], 'tax estimate totals');
      equal(await page.getByRole('button', { name: 'Export CSV' }).count(), 0, 'no export for the tax card');

      // ---- Notifications ----
      await page.locator('.nav-item', { hasText: 'Notifikasi' }).click();
      await page.getByRole('heading', { name: 'Notifikasi', exact: true }).waitFor();
      const notes = await call('get_notifications', { organizationId: org.id });
      const overdue = notes.find((n) => n.notification_type === 'overdue_invoice');
      assert(overdue && overdue.message.includes(invoice.invoice_number), `overdue notice missing: ${JSON.stringify(notes)}`);
      await page.locator('.notification-item').first().waitFor();
      const rows = page.locator('.notification-item');
      equal(await rows.count(), notes.length, 'notification rows');
      equal(await rows.locator('strong').allTextContents(), notes.map((n) => n.title), 'notification titles');
      equal(await rows.locator('p').allTextContents(), notes.map((n) => n.message), 'notification messages');
      equal(
        await rows.evaluateAll((els) => els.map((e) => e.className)),
        notes.map((n) => `notification-item notification-${n.severity}`),
        'notification severity classes',
      );
      await shot(page, 'notifications');
      return note;
    } finally {
      await b.close();
    }
  });
}

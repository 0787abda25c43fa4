// Replies snapshot: records what the backend answers and exports for the sample scenarios, so
// two builds can be compared byte for byte with `diff -r` (scripts/snapshot-replies,
// scripts/compare-replies).
//
//   node bench/replies_snapshot.mjs <brivel-headless> <out-dir>
//
// For each scenario (the three files the page offers, fetched from the host as the page
// fetches them, and the built-in sample company) a fresh headless host runs on its own data
// folder inside one temporary folder. The tool then calls, through POST /invoke only (the one
// interface that survives any reshuffle of the sources), the read commands over several
// periods, a round of writes, every CSV and PDF export, and the sample, reset and sync
// commands, and writes one file per call into <out-dir>/<scenario>/:
//   NNNN-<command>.json        the reply body as the host sent it (status 200), laid out one
//                              value per line (line breaks and indentation only, see layout)
//   NNNN-<command>.error.json  the same for a refusal (status 400); any other status is
//                              written as NNNN-<command>.status-<code>.json
//   NNNN-<command>.csv         the exported CSV file, byte for byte
//   NNNN-<command>.pdf.txt     the exported PDF: its words with their boxes
//                              (pdftotext -bbox-layout), then its drawing operators (every
//                              page content stream inflated, text objects left out, since
//                              their glyph codes depend on the font subset)
//   calls.txt                  the calls in order with their arguments
// The same normalisation is applied to every file, so two runs of one build give identical
// folders:
//   - UUIDs (every row id the backend draws at random) become <id-N>, numbered by first
//     appearance within the scenario;
//   - clock times: each host runs with BRIVEL_FAKE_NOW at 10:00 UTC on the 20th of its
//     scenario's last month ("today" inside the books, so the dashboard's month, overdue
//     documents and due schedules have something to show), so every date the clock gives is
//     fixed, but the clock keeps running from there (pinning it would take a call inside the
//     program, which a tool meant to outlive moves of the sources avoids); the time of day of
//     an RFC 3339 stamp (created_at, updated_at, closed_at, audit times) becomes <time>, the
//     minutes of the PDF's "Dicetak" line become hh:mm, and its creation stamp <time>;
//   - the temporary folder's path becomes <tmp>.
// Not compared: the PDF's embedded font subsets and glyph codes (the words and their boxes
// stand for them), HTTP headers, and the page itself.
// Needs pdftotext (Debian's poppler-utils). Writes only inside its temporary folder and
// <out-dir>; the remote assistant is switched off (VELMOR_API_URL unset) and the cloud is a
// loopback fake, so nothing leaves the machine.
import { spawn, execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { waitForListening } from '../tests/e2e/host.mjs';

const SCENARIO_FILES = ['toko-perdagangan', 'restoran-kuliner', 'jasa-konsultan'];

// ---- normalisation ---------------------------------------------------------------------

const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/gi;
const STAMP = /(\d{4}-\d{2}-\d{2})[T ]\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:?\d{2})/g;

class Normaliser {
  constructor(tmp) {
    this.tmp = tmp;
    this.ids = new Map();
  }
  text(s) {
    return s
      .split(this.tmp)
      .join('<tmp>')
      .replace(UUID, (id) => {
        const key = id.toLowerCase();
        if (!this.ids.has(key)) this.ids.set(key, `<id-${this.ids.size + 1}>`);
        return this.ids.get(key);
      })
      .replace(STAMP, '$1T<time>');
  }
}

// The reply laid out one value per line: a line break and indentation after each opening
// bracket and comma and before each closing bracket outside strings, nothing else changed
// (the bridge writes no whitespace), so two files are equal exactly when the replies are.
function layout(text) {
  let out = '';
  let depth = 0;
  let inString = false;
  const brk = () => '\n' + ' '.repeat(depth);
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      out += c;
      if (c === '\\') out += text[++i] ?? '';
      else if (c === '"') inString = false;
    } else if (c === '"') {
      out += c;
      inString = true;
    } else if ((c === '{' || c === '[') && text[i + 1] !== (c === '{' ? '}' : ']')) {
      depth += 1;
      out += c + brk();
    } else if ((c === '}' || c === ']') && text[i - 1] !== (c === '}' ? '{' : '[')) {
      depth -= 1;
      out += brk() + c;
    } else {
      out += c === ',' ? c + brk() : c;
    }
  }
  return out;
}

// ---- PDF as text: words with boxes, then the drawing operators ---------------------------

function pdfText(file) {
  const words = execFileSync('pdftotext', ['-bbox-layout', file, '-'], { encoding: 'utf8' })
    .replace(/(Dicetak:<\/word>\s*<word[^>]*>\d{2}\/\d{2}\/\d{4}<\/word>\s*<word[^>]*>)\d{2}:\d{2}/g, '$1hh:mm')
    .replace(/D:\d{14}[^"'<)]*/g, 'D:<time>');
  return words + '\n==== drawing\n' + pdfDrawing(readFileSync(file)) + '\n';
}

// Every page's content stream, inflated, with BT ... ET text objects removed.
function pdfDrawing(bytes) {
  const pdf = bytes.toString('latin1');
  const objects = new Map();
  for (const m of pdf.matchAll(/(\d+) 0 obj\b([\s\S]*?)\bendobj/g)) objects.set(m[1], m[2]);
  const out = [];
  let page = 0;
  for (const body of objects.values()) {
    if (!/\/Type\s*\/Page\b/.test(body)) continue;
    page += 1;
    const refs = body.match(/\/Contents\s*(\[[^\]]*\]|\d+ 0 R)/);
    if (!refs) continue;
    for (const [, id] of refs[1].matchAll(/(\d+) 0 R/g)) {
      const obj = objects.get(id) ?? '';
      const start = obj.indexOf('stream');
      if (start < 0) continue;
      let data = Buffer.from(obj.slice(start + 6).replace(/^\r?\n/, '').replace(/\r?\n?endstream\s*$/, ''), 'latin1');
      if (/\/FlateDecode/.test(obj.slice(0, start))) data = zlib.inflateSync(data);
      const ops = data.toString('latin1').replace(/\bBT\b[\s\S]*?\bET\b/g, 'BT…ET');
      out.push(`-- page ${page}\n${ops.trim()}`);
    }
  }
  return out.join('\n');
}

// ---- one host per scenario ----------------------------------------------------------------

async function startHost(binary, dataDir, cloudUrl, now) {
  const token = randomBytes(16).toString('hex');
  const env = { ...process.env, XDG_DATA_HOME: dataDir, BRIVEL_HEADLESS_TOKEN: token, BRIVEL_FAKE_NOW: now };
  Object.assign(env, { BRIVEL_TEST_CLOUD_URL: cloudUrl, TZ: 'UTC', LANG: 'C.UTF-8' });
  delete env.VELMOR_API_URL;
  const child = spawn(binary, ['--port', '0'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const url = await waitForListening(child);
  const headers = { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` };
  return {
    async invoke(cmd, args) {
      const res = await fetch(`${url}/invoke/${cmd}`, { method: 'POST', headers, body: JSON.stringify(args) });
      return { status: res.status, text: await res.text() };
    },
    async get(p) {
      const res = await fetch(url + p, { headers });
      if (!res.ok) throw new Error(`GET ${p}: ${res.status}`);
      return res.text();
    },
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await exited;
    },
  };
}

// The cloud's organization list, for fetch_cloud_orgs: one good token, everything else 401.
async function startFakeCloud() {
  const server = http.createServer((req, res) => {
    const auth = req.headers.authorization ?? '';
    if (req.url === '/org/me' && auth === 'Bearer good') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end('[{"id":"cloud-org-1","name":"Toko Awan","business_type":"dagang"}]');
    } else if (req.url === '/org/me' && auth === 'Bearer broken') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end('[{"id":1}]');
    } else {
      res.writeHead(401);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

// ---- the recorder -------------------------------------------------------------------------

// Replies whose order follows the rows' random ids (the sync export walks each type in id
// order, for the restore's sake): put in an order of their content, ids masked, so two runs
// record them alike. The caller gets that order too, so what it passes on is recorded alike.
const UNORDERED = {
  export_all_for_sync(text) {
    const records = JSON.parse(text);
    const types = [...new Set(records.map((r) => r.entity_type))];
    const key = (r) => JSON.stringify(r).replace(UUID, '');
    const keyed = records.map((r) => [types.indexOf(r.entity_type), key(r), r]);
    keyed.sort((a, b) => a[0] - b[0] || (a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0));
    return JSON.stringify(keyed.map(([, , r]) => r));
  },
};

class Recorder {
  constructor(host, outDir, tmp, exportDir) {
    Object.assign(this, { host, outDir, exportDir, n: 0, log: [] });
    this.norm = new Normaliser(tmp);
    mkdirSync(outDir, { recursive: true });
  }
  name(cmd) {
    this.n += 1;
    return `${String(this.n).padStart(4, '0')}-${cmd}`;
  }
  // Calls and records; answers the parsed reply, or undefined for a refusal.
  async call(cmd, args = {}) {
    const base = this.name(cmd);
    const answer = await this.host.invoke(cmd, args);
    const { status } = answer;
    const text = status === 200 && cmd in UNORDERED ? UNORDERED[cmd](answer.text) : answer.text;
    const suffix = status === 200 ? '' : status === 400 ? '.error' : `.status-${status}`;
    writeFileSync(path.join(this.outDir, `${base}${suffix}.json`), layout(this.norm.text(text)) + '\n');
    // Long arguments (a whole scenario, an export being applied) come from files and replies
    // recorded already.
    const shown = this.norm.text(JSON.stringify(args));
    this.log.push(`${base} ${shown.length > 300 ? `${shown.slice(0, 300)}… (${shown.length} characters)` : shown}`);
    return status === 200 ? JSON.parse(text) : undefined;
  }
  // An export: the reply, and the written file beside it.
  async export(cmd, input, ext) {
    const file = path.join(this.exportDir, `${String(this.n + 1).padStart(4, '0')}.${ext}`);
    const reply = await this.call(cmd, { input: { ...input, file_path: file } });
    const base = path.join(this.outDir, `${String(this.n).padStart(4, '0')}-${cmd}`);
    if (reply === undefined || !existsSync(file)) return file;
    if (ext === 'pdf') writeFileSync(`${base}.pdf.txt`, this.norm.text(pdfText(file)));
    else writeFileSync(`${base}.${ext}`, this.norm.text(readFileSync(file, 'latin1')), 'latin1');
    return file;
  }
  finish() {
    writeFileSync(path.join(this.outDir, 'calls.txt'), this.log.join('\n') + '\n');
  }
}

// ---- dates --------------------------------------------------------------------------------

const pad2 = (n) => String(n).padStart(2, '0');
const monthEnd = (y, m) => `${y}-${pad2(m)}-${pad2(new Date(Date.UTC(y, m, 0)).getUTCDate())}`;
const month = (ym) => {
  const [y, m] = ym.split('-').map(Number);
  return { start: `${y}-${pad2(m)}-01`, end: monthEnd(y, m) };
};
const addMonths = (ym, k) => {
  const [y, m] = ym.split('-').map(Number);
  const t = y * 12 + (m - 1) + k;
  return `${Math.floor(t / 12)}-${pad2((t % 12) + 1)}`;
};

// The periods a scenario's books are read over: its first, a middle and its last month, the
// quarter before its end, the whole span, the calendar year it starts in and the year to date
// of the year it ends in.
function periodsOf(start, end) {
  const first = start.slice(0, 7);
  const last = end.slice(0, 7);
  const endYear = Number(end.slice(0, 4));
  const startYear = Number(start.slice(0, 4));
  return {
    first: month(first),
    middle: month(addMonths(first, 5)),
    last: month(last),
    quarter: { start: month(addMonths(last, -2)).start, end: month(last).end },
    span: { start, end },
    startYear: { start: `${startYear}-01-01`, end: `${startYear}-12-31` },
    endYearToDate: { start: `${endYear}-01-01`, end },
  };
}

// ---- the calls ----------------------------------------------------------------------------

// Every read command over the scenario's periods; `full` adds the per-document details and
// per-account ledgers.
async function readAll(r, org, periods, full) {
  const o = { organizationId: org.id };
  await r.call('get_organization');
  const accounts = (await r.call('list_accounts', o)) ?? [];
  await r.call('list_journal_entries', o);
  await r.call('list_journal_entries', { ...o, page: 1, pageSize: 25 });
  await r.call('list_journal_entries', { ...o, page: 2, pageSize: 25 });
  await r.call('get_next_entry_number', o);
  await r.call('list_contacts', o);
  await r.call('list_contacts', { ...o, search: 'a' });
  await r.call('list_contacts', { ...o, contactType: 'customer' });
  await r.call('list_contacts', { ...o, contactType: 'supplier' });
  const invoices = (await r.call('list_invoices', o)) ?? [];
  const bills = (await r.call('list_bills', o)) ?? [];
  await r.call('list_expenses', o);
  const products = (await r.call('list_products', o)) ?? [];
  await r.call('get_product_summary', o);
  const banks = (await r.call('list_bank_accounts', o)) ?? [];
  for (const bank of banks) {
    await r.call('list_bank_transactions', { bankAccountId: bank.id });
    await r.call('list_bank_transactions', { bankAccountId: bank.id, page: 2, pageSize: 10 });
    await r.call('get_reconciliation_summary', { bankAccountId: bank.id });
  }
  const assets = (await r.call('list_fixed_assets', o)) ?? [];
  await r.call('list_scheduled_transactions', o);
  await r.call('list_audit_log', o);
  await r.call('list_audit_log', { ...o, limit: 5 });
  await r.call('get_dashboard_metrics', o);
  await r.call('get_dashboard_extra', o);
  await r.call('get_notifications', o);
  await r.call('get_ai_insight', o);
  const entryIds = (await r.call('list_journal_ids_for_org', o)) ?? [];
  await r.call('export_all_for_sync', o);

  for (const p of Object.values(periods)) {
    const range = { ...o, startDate: p.start, endDate: p.end };
    await r.call('generate_income_statement', range);
    await r.call('generate_trial_balance', range);
    await r.call('generate_cash_flow', range);
    await r.call('generate_balance_sheet', { ...o, asOfDate: p.end });
    await r.call('get_closing_checklist', { ...o, periodStart: p.start, periodEnd: p.end });
    await r.call('list_adjustment_entries', { ...o, periodStart: p.start, periodEnd: p.end });
    await r.call('list_bills_needing_amortization', { ...o, periodStart: p.start, periodEnd: p.end });
    await r.call('get_ai_validation', { ...o, periodStart: p.start, periodEnd: p.end });
    await r.call('is_period_closed', { ...o, date: p.end });
  }
  const years = new Set(Object.values(periods).flatMap((p) => [Number(p.start.slice(0, 4)), Number(p.end.slice(0, 4))]));
  for (const year of years) await r.call('generate_tax_estimation', { ...o, year });
  if (!full) {
    const span = periods.span;
    for (const a of accounts.filter((x) => ['1-1000', '1-2000', '4-1000'].includes(x.code)))
      await r.call('generate_general_ledger', { ...o, accountId: a.id, startDate: span.start, endDate: span.end });
    return;
  }

  for (const a of accounts) {
    const span = periods.span;
    await r.call('generate_general_ledger', { ...o, accountId: a.id, startDate: span.start, endDate: span.end });
  }
  for (const a of accounts.filter((x) => ['1-1000', '1-2000', '1-3000', '2-1000'].includes(x.code))) {
    const p = periods.middle;
    await r.call('generate_general_ledger', { ...o, accountId: a.id, startDate: p.start, endDate: p.end });
  }
  for (const inv of invoices) await r.call('get_invoice_detail', { invoiceId: inv.id });
  for (const bill of bills) await r.call('get_bill_detail', { billId: bill.id });
  for (const product of products) {
    await r.call('get_product_mutations', { productId: product.id });
    await r.call('get_last_purchase_price', { productId: product.id });
  }
  for (const a of assets) await r.call('list_asset_depreciation', { assetId: a.asset.id });
  for (const id of entryIds) await r.call('get_journal_sync_payload', { journalEntryId: id });
  await r.call('get_journal_sync_payload', { journalEntryId: 'tidak-ada' });
  const descriptions = ['Bayar listrik PLN', 'Penjualan tunai', 'Beli ATK kantor', 'Bayar gaji karyawan', 'Terima pelunasan piutang',
    'Setoran modal awal', 'Bayar cicilan pinjaman bank', 'Bensin dan parkir', 'Bayar supplier', 'zzz'];
  for (const description of descriptions) await r.call('get_ai_suggestions', { ...o, description });
  const questions = ['Berapa pendapatan bulan ini?', 'Beban terbesar apa?', 'Bagaimana kas saya?', 'Berapa laba saya?',
    'Berapa pajak saya?', 'Siapa yang belum bayar piutang?', 'halo'];
  for (const question of questions) await r.call('ask_ai_advisor', { ...o, question });
}

// Every CSV and PDF export over the span and one month, and the file reads on one of them.
async function exportAll(r, org, periods) {
  const o = { organization_id: org.id };
  let csv = null;
  for (const p of [periods.span, periods.last]) {
    const range = { ...o, start_date: p.start, end_date: p.end };
    csv = await r.export('export_income_statement_csv', range, 'csv');
    await r.export('export_trial_balance_csv', range, 'csv');
    await r.export('export_cash_flow_csv', range, 'csv');
    await r.export('export_balance_sheet_csv', { ...o, as_of_date: p.end }, 'csv');
    for (const report_type of ['income_statement', 'balance_sheet', 'trial_balance', 'cash_flow'])
      await r.export('export_report_pdf', { ...range, report_type, organization_name: org.name }, 'pdf');
  }
  await r.export('export_report_pdf', { ...o, report_type: 'lainnya', start_date: periods.last.start, end_date: periods.last.end, organization_name: org.name }, 'pdf');
  await r.call('read_file_text', { path: csv });
  await r.call('read_file_bytes', { path: csv });
  await r.call('read_file_text', { path: path.join(r.exportDir, 'tidak-ada.csv') });
}

const by = (list, code) => list.find((a) => a.code === code);

// One round of writes dated in the scenario's last month, refusals included.
async function writeAll(r, org, periods, tmp) {
  const o = { organization_id: org.id };
  const ym = periods.last.start.slice(0, 7);
  const day = (d) => `${ym}-${pad2(d)}`;
  const due = `${addMonths(ym, 1)}-15`;
  const accounts = await r.call('list_accounts', { organizationId: org.id });

  const account = await r.call('create_account', { input: { ...o, code: '5-9100', name: 'Beban Snapshot', account_type: 'expense' } });
  await r.call('create_account', { input: { ...o, code: '5-9100', name: 'Kembar', account_type: 'expense' } });

  const customer = await r.call('create_contact', { input: { ...o, name: 'Pelanggan Snapshot', contact_type: 'customer', email: 'a@contoh.id', phone: '0811' } });
  const supplier = await r.call('create_contact', { input: { ...o, name: 'Pemasok Snapshot', contact_type: 'supplier', address: 'Jl. Uji 2' } });
  const spare = await r.call('create_contact', { input: { ...o, name: 'Kontak Sementara', contact_type: 'both' } });
  await r.call('update_contact', { input: { id: spare.id, name: 'Kontak Diubah', contact_type: 'customer', tax_id: '01.234.567.8-901.000' } });
  await r.call('delete_contact', { contactId: spare.id });
  await r.call('create_contact', { input: { ...o, name: '', contact_type: 'customer' } });
  await r.call('import_contacts_csv', { input: { ...o, csv_content: '\uFEFFnama,tipe,email,telepon,alamat\r\nToko Impor,pelanggan,x@y.id,0812,"Jl. A, No. 1"\r\nPemasok Impor,supplier,,,\r\n,customer,,,\r\n' } });

  const product = await r.call('create_product', { input: { ...o, name: 'Barang Snapshot', sku: 'SNAP-1', category: 'Uji', unit: 'pcs', initial_cost: 10000, selling_price: 15000, initial_quantity: 20 } });
  const spareProduct = await r.call('create_product', { input: { ...o, name: 'Barang Sementara', unit: 'kg', initial_cost: 0, initial_quantity: 0 } });
  await r.call('update_product', { input: { id: spareProduct.id, name: 'Barang Diubah', sku: 'SNAP-2', unit: 'kg', selling_price: 5000 } });
  await r.call('delete_product', { productId: spareProduct.id });
  await r.call('import_products_csv', { input: { ...o, csv_content: 'nama,sku,kategori,satuan,harga_beli,harga_jual,stok_awal\nKopi Impor,KOP-1,Minuman,pcs,12000,18000,10\nTeh Impor,,Minuman,pcs,abc,5000,1\n' } });
  await r.call('record_product_purchase', { productId: product.id, quantity: 10, costPerUnit: 13000 });
  await r.call('record_product_sale', { productId: product.id, quantity: 4 });
  await r.call('record_product_sale', { productId: product.id, quantity: 1000 });
  await r.call('get_last_purchase_price', { productId: product.id });
  await r.call('stock_opname', { input: { ...o, items: [{ product_id: product.id, physical_count: 24 }] } });
  await r.call('get_product_mutations', { productId: product.id });

  const line = (quantity, unit_price, extra = {}) => ({ description: 'Baris uji', quantity, unit_price, ...extra });
  const invoice = await r.call('create_invoice', { input: { ...o, contact_id: customer.id, date: day(10), due_date: due, notes: 'Catatan', lines: [line(2, 15000, { product_id: product.id }), line(1, 250000.5)] } });
  await r.call('create_invoice', { input: { ...o, contact_id: customer.id, date: day(11), due_date: day(1), lines: [line(1, 1000)] } });
  await r.call('create_invoice', { input: { ...o, contact_id: customer.id, date: day(11), due_date: due, lines: [] } });
  if (invoice) {
    await r.call('record_invoice_payment', { input: { ...o, invoice_id: invoice.id, amount: 100000, date: day(12) } });
    await r.call('record_invoice_payment', { input: { ...o, invoice_id: invoice.id, amount: 1e9, date: day(12) } });
    await r.call('get_invoice_detail', { invoiceId: invoice.id });
    await r.call('record_invoice_payment', { input: { ...o, invoice_id: invoice.id, amount: 180000.5, date: day(13) } });
    await r.call('get_invoice_detail', { invoiceId: invoice.id });
  }
  const bill = await r.call('create_bill', { input: { ...o, contact_id: supplier.id, date: day(5), due_date: due, category: 'inventory', lines: [line(3, 20000, { product_id: product.id })] } });
  await r.call('create_bill', { input: { ...o, contact_id: supplier.id, date: day(6), due_date: due, category: 'fixed_asset', is_paid: true, lines: [line(1, 12000000)] } });
  const rent = await r.call('create_bill', { input: { ...o, contact_id: supplier.id, date: day(6), due_date: due, category: 'rent_asset', lines: [line(1, 6000000)] } });
  if (bill) {
    await r.call('record_bill_payment', { input: { ...o, bill_id: bill.id, amount: 20000, date: day(7) } });
    await r.call('record_bill_payment', { input: { ...o, bill_id: bill.id, amount: 1e9, date: day(7) } });
    await r.call('get_bill_detail', { billId: bill.id });
    await r.call('record_bill_payment', { input: { ...o, bill_id: bill.id, amount: 40000, date: day(8) } });
    await r.call('get_bill_detail', { billId: bill.id });
  }
  await r.call('create_bill', { input: { ...o, contact_id: 'tidak-ada', date: day(6), due_date: due, lines: [line(1, 1000)] } });
  await r.call('get_invoice_detail', { invoiceId: 'tidak-ada' });
  await r.call('get_bill_detail', { billId: 'tidak-ada' });
  await r.call('list_bills_needing_amortization', { organizationId: org.id, periodStart: periods.last.start, periodEnd: periods.last.end });

  await r.call('create_expense', { input: { ...o, date: day(8), account_code: '5-1002', description: 'Listrik', amount: 450000, is_paid: true } });
  await r.call('create_expense', { input: { ...o, date: day(9), account_code: '5-1004', description: 'Ongkos kirim', amount: 75000, is_paid: false } });
  await r.call('create_expense', { input: { ...o, date: 'bukan-tanggal', account_code: '5-1004', description: 'x', amount: 1, is_paid: true } });

  const cash = by(accounts, '1-1000');
  const bankAcc = by(accounts, '1-2000');
  const entry = await r.call('create_journal_entry', { input: { ...o, date: day(14), description: 'Jurnal snapshot', lines: [{ account_id: account.id, debit_amount: 123456.78, credit_amount: 0, description: 'uji' }, { account_id: cash.id, debit_amount: 0, credit_amount: 123456.78 }] } });
  const voided = await r.call('create_journal_entry', { input: { ...o, date: day(15), description: 'Jurnal dibatalkan', lines: [{ account_id: account.id, debit_amount: 1000, credit_amount: 0 }, { account_id: cash.id, debit_amount: 0, credit_amount: 1000 }] } });
  await r.call('create_journal_entry', { input: { ...o, date: day(15), description: 'Tidak seimbang', lines: [{ account_id: account.id, debit_amount: 1000, credit_amount: 0 }, { account_id: cash.id, debit_amount: 0, credit_amount: 999 }] } });
  if (voided) await r.call('delete_journal_entry', { journalEntryId: voided.id });
  await r.call('delete_journal_entry', { journalEntryId: 'tidak-ada' });
  await r.call('get_next_entry_number', { organizationId: org.id });

  const bank = await r.call('create_bank_account', { input: { ...o, account_id: bankAcc.id, name: 'Rekening Snapshot', bank_name: 'Bank Uji', account_number: '123-456' } });
  const statement = path.join(tmp, 'mutasi.csv');
  const [y, m] = ym.split('-');
  writeFileSync(statement, `Tanggal,Keterangan,Jumlah\n02/${m}/${y},"Setoran, tunai","1.500.000,00"\n03/${m}/${y},Biaya admin,-15.000\n`);
  const imported = await r.call('import_bank_statement', { bankAccountId: bank.id, filePath: statement });
  await r.call('import_bank_statement', { bankAccountId: bank.id, filePath: statement });
  const line0 = imported?.transactions?.[0];
  if (line0 && entry) {
    await r.call('reconcile_transaction', { bankTransactionId: line0.id, journalEntryId: entry.id });
    await r.call('get_reconciliation_summary', { bankAccountId: bank.id });
    await r.call('unreconcile_transaction', { bankTransactionId: line0.id });
    await r.call('reconcile_transaction', { bankTransactionId: line0.id, journalEntryId: entry.id });
  }
  await r.call('get_reconciliation_summary', { bankAccountId: bank.id });

  const asset = await r.call('create_fixed_asset', { input: { ...o, name: 'Laptop Snapshot', category: 'peralatan', acquisition_date: periods.first.start, acquisition_cost: 15000000, useful_life_months: 36, salvage_value: 600000, notes: 'uji' } });
  if (rent) await r.call('create_fixed_asset', { input: { ...o, name: 'Sewa Dibayar Dimuka', category: 'sewa', acquisition_date: day(6), acquisition_cost: 6000000, useful_life_months: 12, asset_type: 'prepaid', source_bill_id: rent.id } });
  const spareAsset = await r.call('create_fixed_asset', { input: { ...o, name: 'Aset Sementara', category: 'peralatan', acquisition_date: day(1), acquisition_cost: 1000000, useful_life_months: 12 } });
  if (asset) await r.call('update_fixed_asset', { input: { id: asset.id, name: 'Laptop Diubah', category: 'peralatan', useful_life_months: 48, salvage_value: 0 } });
  if (spareAsset) await r.call('delete_fixed_asset', { assetId: spareAsset.id });
  await r.call('run_depreciation', { organizationId: org.id, upToDate: periods.last.end });
  await r.call('run_depreciation', { organizationId: org.id, upToDate: periods.last.end });
  if (asset) await r.call('list_asset_depreciation', { assetId: asset.id });
  await r.call('list_fixed_assets', { organizationId: org.id });

  const scheduled = await r.call('create_scheduled_transaction', { input: { ...o, description: 'Sewa bulanan', account_code: '5-1001', amount: 2000000, frequency: 'monthly', day_of_month: 5, start_date: periods.middle.start } });
  await r.call('create_scheduled_transaction', { input: { ...o, description: 'Mingguan', account_code: '5-1004', amount: 50000, frequency: 'weekly', day_of_month: 1, start_date: day(1) } });
  await r.call('run_scheduled_transactions', { organizationId: org.id });
  await r.call('list_scheduled_transactions', { organizationId: org.id });
  if (scheduled) await r.call('delete_scheduled_transaction', { scheduledId: scheduled.id });

  const year = Number(periods.middle.start.slice(0, 4));
  const taxMonth = Number(periods.middle.start.slice(5, 7));
  await r.call('mark_tax_paid', { input: { ...o, year, month: taxMonth, amount: 125000, paid_date: day(15), billing_code: '123456789012345' } });
  await r.call('mark_tax_paid', { input: { ...o, year, month: taxMonth === 12 ? 1 : taxMonth + 1, amount: 1000, paid_date: day(15) } });
  await r.call('generate_tax_estimation', { organizationId: org.id, year });
  await r.call('unmark_tax_paid', { organizationId: org.id, year, month: taxMonth });
  await r.call('mark_tax_paid', { input: { ...o, year, month: 13, amount: 1, paid_date: day(15) } });

  // Closing: an adjustment, a month closed (a write into it refused), opened again, the
  // calendar year the books start in closed with its closing entry.
  const adjust = (date) => ({ input: { ...o, date, description: 'Penyesuaian', lines: [{ account_id: account.id, debit_amount: 50000, credit_amount: 0 }, { account_id: by(accounts, '2-1000').id, debit_amount: 0, credit_amount: 50000, description: 'akrual' }] } });
  await r.call('create_adjustment_entry', adjust(periods.last.end));
  await r.call('list_adjustment_entries', { organizationId: org.id, periodStart: periods.last.start, periodEnd: periods.last.end });
  const first = periods.first;
  await r.call('get_closing_checklist', { organizationId: org.id, periodStart: first.start, periodEnd: first.end });
  await r.call('finalize_closing', { organizationId: org.id, periodStart: first.start, periodEnd: first.end, periodType: 'monthly' });
  await r.call('finalize_closing', { organizationId: org.id, periodStart: first.start, periodEnd: first.end, periodType: 'monthly' });
  await r.call('is_period_closed', { organizationId: org.id, date: first.start });
  await r.call('create_adjustment_entry', adjust(first.end));
  await r.call('create_expense', { input: { ...o, date: first.start, account_code: '5-1002', description: 'Masuk bulan tertutup', amount: 1, is_paid: true } });
  await r.call('unlock_period', { organizationId: org.id, periodStart: first.start, periodEnd: first.end });
  await r.call('is_period_closed', { organizationId: org.id, date: first.start });
  const closedYear = Number(first.start.slice(0, 4));
  await r.call('generate_annual_closing_entry', { organizationId: org.id, fiscalYear: closedYear });
  await r.call('finalize_closing', { organizationId: org.id, periodStart: `${closedYear}-01-01`, periodEnd: `${closedYear}-12-31`, periodType: 'annual' });
  await r.call('generate_annual_closing_entry', { organizationId: org.id, fiscalYear: closedYear });
  await r.call('is_period_closed', { organizationId: org.id, date: `${closedYear}-06-30` });
}

// Sync round trip: the books exported, the organization deleted and restored under the same
// id from that export, and the export applied once more (nothing to change).
async function syncRoundTrip(r, org) {
  const o = { organizationId: org.id };
  const exported = await r.call('export_all_for_sync', o);
  await r.call('delete_organization', o);
  await r.call('get_organization');
  await r.call('create_organization', { input: { name: org.name, business_type: org.business_type, id: org.id } });
  await r.call('apply_remote_changes', { input: { entities: exported } });
  await r.call('apply_remote_changes', { input: { entities: exported } });
  await r.call('apply_remote_changes', { input: { entities: [{ entity_type: 'tidak-dikenal', entity_id: 'x', action: 'upsert', data: {}, timestamp: '2026-01-01T00:00:00Z' }] } });
  await r.call('fetch_cloud_orgs', { token: 'good' });
  await r.call('fetch_cloud_orgs', { token: 'broken' });
  await r.call('fetch_cloud_orgs', { token: 'salah' });
}

// The bridge's own answers: an unknown command, a missing key, a value of the wrong type, a
// record without a required field.
async function bridgeRefusals(r, org) {
  await r.call('tidak_ada', {});
  await r.call('list_invoices', {});
  await r.call('generate_tax_estimation', { organizationId: org.id, year: '2025' });
  await r.call('create_contact', { input: { organization_id: org.id, contact_type: 'customer' } });
  await r.call('list_journal_entries', { organizationId: org.id, page: -1, pageSize: 0 });
}

async function runScenario(binary, outRoot, tmpRoot, cloudUrl, scenario) {
  const tmp = path.join(tmpRoot, scenario.name);
  const exportDir = path.join(tmp, 'exports');
  mkdirSync(exportDir, { recursive: true });
  const host = await startHost(binary, path.join(tmp, 'data'), cloudUrl, `${scenario.lastMonth}-20T10:00:00Z`);
  const r = new Recorder(host, path.join(outRoot, scenario.name), tmpRoot, exportDir);
  try {
    await r.call('get_organization');
    const jsonText = scenario.file ? await host.get(`/sample-data/${scenario.file}.json`) : null;
    const meta = jsonText ? JSON.parse(jsonText).meta : scenario.meta;
    if (!meta.period_end.startsWith(scenario.lastMonth)) throw new Error(`${scenario.name} now ends ${meta.period_end}`);
    await r.call('seed_sample_data');
    const org = await r.call('create_organization', { input: { name: meta.name, business_type: meta.industry } });
    if (jsonText) {
      await r.call('import_sample_json', { organizationId: org.id, jsonContent: jsonText });
      await r.call('import_sample_json', { organizationId: org.id, jsonContent: '{"meta": {}' });
    } else {
      await r.call('seed_sample_data');
      await r.call('seed_sample_data');
    }
    const periods = periodsOf(meta.period_start, meta.period_end);
    // Exports first: the PDFs print the host's clock to the minute.
    await exportAll(r, org, periods);
    await bridgeRefusals(r, org);
    await readAll(r, org, periods, true);
    await writeAll(r, org, periods, tmp);
    await readAll(r, org, periods, true);
    await exportAll(r, org, periods);
    await syncRoundTrip(r, org);
    await readAll(r, org, periods, false);
    await r.call('process_document_ocr', { organizationId: org.id, filePath: path.join(tmp, 'mutasi.csv') });
    await r.call('remove_sample_data');
    await readAll(r, org, periods, false);
    await r.call('seed_sample_data');
    await r.call('reset_all_data');
    await readAll(r, org, periods, false);
    await exportAll(r, org, periods);
    await r.call('delete_organization', { organizationId: org.id });
    await r.call('get_organization');
  } finally {
    r.finish();
    await host.stop();
  }
  return r.n;
}

async function main() {
  const [binary, outRoot] = process.argv.slice(2);
  if (!binary || !outRoot) {
    console.error('usage: node bench/replies_snapshot.mjs <brivel-headless> <out-dir>');
    process.exit(2);
  }
  execFileSync('pdftotext', ['-v'], { stdio: 'ignore' });
  const tmpRoot = mkdtempSync(path.join(os.tmpdir(), 'brivel-replies-'));
  const cloud = await startFakeCloud();
  const scenarios = [
    ...SCENARIO_FILES.map((file) => ({ name: file, file, lastMonth: '2026-07' })),
    // The built-in sample company: one month of a grocery shop.
    { name: 'bawaan', lastMonth: '2025-07', meta: { name: 'Toko Bawaan', industry: 'dagang', period_start: '2025-07-01', period_end: '2025-07-31' } },
  ];
  try {
    for (const s of scenarios) {
      const calls = await runScenario(path.resolve(binary), path.resolve(outRoot), tmpRoot, cloud.url, s);
      console.log(`${s.name}: ${calls} calls`);
    }
  } finally {
    await cloud.close();
    rmSync(tmpRoot, { recursive: true, force: true });
  }
}

await main();

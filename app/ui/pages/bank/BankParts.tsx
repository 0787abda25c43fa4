// The bank page's drawn parts: the new-account form, the account buttons, the import note
// and the reconciliation summary. They draw what they are given and call back; none of them
// talks to the backend.
import type { BankAccount, BankImportResult, ReconciliationSummary } from '../../contract';
import { formatNumber, formatSignedMoney } from '../../format';
import type { NewBankAccount } from './useBank';

interface LedgerOption {
  id: string;
  code: string;
  name: string;
}

export function AccountForm({
  form,
  onChange,
  ledgerAccounts,
  saving,
  onCancel,
  onSave,
}: {
  form: NewBankAccount;
  onChange: (next: NewBankAccount) => void;
  ledgerAccounts: LedgerOption[];
  saving: boolean;
  onCancel: () => void;
  onSave: () => void;
}) {
  const set = (key: keyof NewBankAccount) => (e: { target: { value: string } }) => onChange({ ...form, [key]: e.target.value });
  return (
    <div className="card mb-md">
      <div className="card-title">Rekening Baru</div>
      <div className="bank-grid">
        <div>
          <label className="form-label" htmlFor="bank-name-field">Nama Rekening *</label>
          <input id="bank-name-field" className="form-input" placeholder="mis. Rekening Operasional" value={form.name} onChange={set('name')} />
        </div>
        <div>
          <label className="form-label" htmlFor="bank-bank-field">Nama Bank</label>
          <input id="bank-bank-field" className="form-input" placeholder="mis. BCA" value={form.bankName} onChange={set('bankName')} />
        </div>
        <div>
          <label className="form-label" htmlFor="bank-number-field">No. Rekening</label>
          <input id="bank-number-field" className="form-input" placeholder="1234567890" value={form.accountNumber} onChange={set('accountNumber')} />
        </div>
        <div>
          <label className="form-label" htmlFor="bank-ledger-field">Akun COA *</label>
          <select id="bank-ledger-field" className="form-input" value={form.ledgerId} onChange={set('ledgerId')}>
            <option value="">— Pilih Akun —</option>
            {ledgerAccounts.map((a) => (
              <option key={a.id} value={a.id}>
                {a.code} — {a.name}
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="row-end bank-form-actions">
        <button data-escape className="btn-secondary" onClick={onCancel}>
          Batal
        </button>
        <button className="btn-primary" onClick={onSave} disabled={!form.name.trim() || !form.ledgerId || saving}>
          {saving ? 'Menyimpan...' : 'Simpan'}
        </button>
      </div>
    </div>
  );
}

export function AccountPicker({ accounts, selectedId, onSelect }: { accounts: BankAccount[]; selectedId: string | null; onSelect: (id: string) => void }) {
  const selected = accounts.find((a) => a.id === selectedId) ?? null;
  const info = selected ? [selected.bank_name, selected.account_number].filter((v) => v) : [];
  return (
    <div className="mb-md">
      <div className="bank-account-list" role="group" aria-label="Rekening bank">
        {accounts.map((a) => (
          <button key={a.id} className={a.id === selectedId ? 'btn-primary' : 'btn-secondary'} aria-pressed={a.id === selectedId} onClick={() => onSelect(a.id)}>
            {a.name}
          </button>
        ))}
      </div>
      {info.length > 0 && <div className="small muted bank-account-info">{info.join(' — ')}</div>}
    </div>
  );
}

export function ImportNote({ result }: { result: BankImportResult }) {
  return (
    <div className="card bank-import-result">
      {'✓ Berhasil impor ' + formatNumber(result.imported_count) + ' transaksi'}
      {result.skipped_count > 0 && ' (' + formatNumber(result.skipped_count) + ' baris dilewati)'}
    </div>
  );
}

export function SummaryCard({ summary }: { summary: ReconciliationSummary }) {
  const matched = Math.abs(summary.difference) < 1 && summary.outstanding_count === 0;
  return (
    <div className="card mb-md" aria-label="Ringkasan Rekonsiliasi">
      <div className="card-title">Ringkasan Rekonsiliasi</div>
      <div className="bank-grid">
        <Figure label="Saldo Buku (Ledger)" value={formatSignedMoney(summary.book_balance)} />
        <Figure label="Saldo Rekening Koran" value={formatSignedMoney(summary.statement_balance)} />
        <Figure
          label="Selisih"
          value={formatSignedMoney(summary.difference)}
          color={Math.abs(summary.difference) < 1 ? 'var(--color-secondary)' : 'var(--color-danger)'}
        />
        <Figure
          label="Belum Cocok"
          value={formatNumber(summary.outstanding_count) + ' transaksi'}
          color={summary.outstanding_count > 0 ? 'var(--color-warning)' : 'var(--color-secondary)'}
        />
      </div>
      <div className={matched ? 'bank-summary-note matched' : 'bank-summary-note'}>
        {matched ? '✓ Buku dan rekening koran sudah cocok.' : 'Cocokkan transaksi yang belum ter-rekonsiliasi agar saldo buku sama dengan rekening koran.'}
      </div>
    </div>
  );
}

function Figure({ label, value, color }: { label: string; value: string; color?: string }) {
  return (
    <div>
      <div className="small muted">{label}</div>
      <div className="bank-figure-value" style={color ? { color } : undefined}>
        {value}
      </div>
    </div>
  );
}

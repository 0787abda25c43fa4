// The journal's form of a new manual entry: date and description, the lines with their side
// hints and live totals, the balance and save bar, and the assistant's suggestions. It draws
// the form it is given and calls back; saving is the page's.
import { SparkleIcon } from '@phosphor-icons/react';
import type { Account } from '../../contract';
import { AmountInput } from '../../components/AmountInput';
import { PageHeader } from '../../components/PageHeader';
import type { AccountSuggestion } from '../../contract';
import { formatAmount } from '../../format';
import { AccountSelect } from './AccountSelect';
import { balanceOf, sideHints } from './journalForm';
import type { JournalForm } from './useJournal';

export interface JournalEntryFormProps {
  form: JournalForm;
  accounts: Account[];
  suggestions: AccountSuggestion[];
  saving: boolean;
  onSave: () => void;
  onCancel: () => void;
}

export function JournalEntryForm({ form, accounts, suggestions, saving, onSave, onCancel }: JournalEntryFormProps) {
  const balance = balanceOf(form.rows);
  const canSave = balance.balanced && form.description !== '' && !saving;
  return (
    <div>
      <PageHeader title="Jurnal Baru" subtitle="Catat transaksi keuangan dengan debit dan kredit" />
      <div className="card mb-md">
        <div className="journal-head-grid">
          <div>
            <label className="form-label" htmlFor="journal-date">
              Tanggal
            </label>
            <input id="journal-date" type="date" className="form-input" value={form.date} onChange={(e) => form.setDate(e.target.value)} />
          </div>
          <div>
            <label className="form-label" htmlFor="journal-description">
              Keterangan *
            </label>
            <input
              id="journal-description"
              className="form-input"
              placeholder="Contoh: Pembelian perlengkapan kantor"
              value={form.description}
              onChange={(e) => form.setDescription(e.target.value)}
            />
          </div>
        </div>
      </div>

      <div className="card card-flush mb-md">
        <LinesTable form={form} accounts={accounts} totalDebit={balance.totalDebit} totalCredit={balance.totalCredit} />
      </div>

      <div className="row-between">
        <div className={'balance-indicator' + (balance.balanced ? ' balanced' : balance.empty ? '' : ' unbalanced')} data-testid="balance-indicator">
          {balance.balanced
            ? '✓ Seimbang'
            : balance.empty
              ? 'Masukkan nilai debit dan kredit'
              : `✕ Selisih: Rp ${formatAmount(Math.abs(balance.totalDebit - balance.totalCredit))}`}
        </div>
        <div className="row">
          {form.description === '' && <span className="small text-danger">Isi keterangan dulu</span>}
          <button data-escape className="btn-secondary" onClick={onCancel}>
            Batal
          </button>
          <button className="btn-primary" onClick={onSave} disabled={!canSave}>
            {saving ? 'Menyimpan...' : 'Simpan Jurnal'}
          </button>
        </div>
      </div>

      {suggestions.length > 0 && <SuggestionBar suggestions={suggestions} onPick={form.applySuggestion} />}
    </div>
  );
}

function LinesTable({ form, accounts, totalDebit, totalCredit }: { form: JournalForm; accounts: Account[]; totalDebit: number; totalCredit: number }) {
  return (
    <table className="data-table">
      <thead>
        <tr>
          <th>Akun</th>
          <th className="journal-col-amount">Debit (Rp)</th>
          <th className="journal-col-amount">Kredit (Rp)</th>
          <th className="journal-col-remove" />
        </tr>
      </thead>
      <tbody>
        {form.rows.map((row, n) => {
          const hints = sideHints(
            row,
            accounts.find((a) => a.id === row.accountId),
          );
          return (
            <tr key={row.id} data-testid="journal-row">
              <td>
                <AccountSelect accounts={accounts} value={row.accountId} onChange={(id) => form.updateRow(row.id, { accountId: id })} aria-label={`Akun baris ${n + 1}`} />
              </td>
              <AmountCell side="debit" label={`Debit baris ${n + 1}`} rowId={row.id} value={row.debit} hint={hints.debit} onChange={(v) => form.updateRow(row.id, { debit: v })} />
              <AmountCell side="credit" label={`Kredit baris ${n + 1}`} rowId={row.id} value={row.credit} hint={hints.credit} onChange={(v) => form.updateRow(row.id, { credit: v })} />
              <td>
                <button className="btn-icon" onClick={() => form.removeRow(row.id)} disabled={form.rows.length <= 2} aria-label="Hapus baris">
                  ✕
                </button>
              </td>
            </tr>
          );
        })}
        <tr className="totals-row">
          <td>
            <button className="btn-secondary" onClick={form.addRow}>
              + Tambah Baris
            </button>
          </td>
          <td className="cell-amount bold mono" data-testid="total-debit">
            {formatAmount(totalDebit)}
          </td>
          <td className="cell-amount bold mono" data-testid="total-credit">
            {formatAmount(totalCredit)}
          </td>
          <td />
        </tr>
      </tbody>
    </table>
  );
}

// One side of a line: an empty field for 0, the amount as the page writes it, and the hint under it.
function AmountCell({
  side,
  label,
  rowId,
  value,
  hint,
  onChange,
}: {
  side: 'debit' | 'credit';
  label: string;
  rowId: number;
  value: number;
  hint: string | undefined;
  onChange: (value: number) => void;
}) {
  return (
    <td>
      <AmountInput id={`${side}-${rowId}`} aria-label={label} value={value} onChange={onChange} />
      {hint && <div className="journal-side-hint">{hint}</div>}
    </td>
  );
}

function SuggestionBar({ suggestions, onPick }: { suggestions: AccountSuggestion[]; onPick: (s: AccountSuggestion) => void }) {
  return (
    <div data-testid="journal-suggestions" className="journal-suggestions">
      <span className="ai-badge">
        <SparkleIcon size={12} weight="fill" /> Saran AI
      </span>
      {suggestions.map((s) => (
        <button key={`${s.account_id}-${s.position ?? ''}`} className="btn-secondary journal-suggestion" onClick={() => onPick(s)}>
          <span>
            {s.account_code} — {s.account_name}
          </span>
          {s.position === 'debit' && <span className="journal-side-badge journal-side-debit">D</span>}
          {s.position === 'kredit' && <span className="journal-side-badge journal-side-credit">K</span>}
          <span style={{ color: s.confidence >= 0.8 ? 'var(--color-secondary)' : 'var(--color-warning)' }}>{Math.round(s.confidence * 100)}%</span>
        </button>
      ))}
    </div>
  );
}

// Page "Jurnal Umum": the organization's journal entries, twenty a page, each voidable, and
// the form of a new manual entry with a live balance check, debit/credit hints and account
// suggestions. Invariants: the form can be saved only while it balances and has a
// description; a refused save leaves the form exactly as it was; a voided entry is only ever
// marked, never removed.
import { useCallback, useEffect, useRef, useState } from 'react';
import { SparkleIcon, TrashIcon } from '@phosphor-icons/react';
import { createJournalEntry, invoke, listJournalEntries, type Account } from '../bridge';
import { alert, alertFailure, confirmDialog } from '../dialogs';
import { queueSync } from '../syncClient';
import { useAppStore } from '../store';
import type { AccountSuggestion, CreateJournalLineInput, JournalEntry } from '../contract';

export const JOURNAL_PAGE_SIZE = 20;

export interface FormRow {
  id: number;
  accountId: string;
  description: string;
  debit: number;
  credit: number;
}

const numberFormat = new Intl.NumberFormat('id-ID');

/** An amount in the Indonesian number format (dots between thousands). */
export function formatNumber(n: number): string {
  return numberFormat.format(n);
}

/** The number in what was typed: only the digits count; none at all is 0. */
export function parseAmount(text: string): number {
  const digits = text.replace(/[^0-9]/g, '');
  return digits === '' ? 0 : Number(digits);
}

export function emptyRows(): FormRow[] {
  return [
    { id: 1, accountId: '', description: '', debit: 0, credit: 0 },
    { id: 2, accountId: '', description: '', debit: 0, credit: 0 },
  ];
}

export interface Balance {
  totalDebit: number;
  totalCredit: number;
  balanced: boolean;
  empty: boolean;
}

/** Totals over every row, chosen account or not. */
export function balanceOf(rows: FormRow[]): Balance {
  const totalDebit = rows.reduce((s, r) => s + r.debit, 0);
  const totalCredit = rows.reduce((s, r) => s + r.credit, 0);
  return {
    totalDebit,
    totalCredit,
    balanced: Math.abs(totalDebit - totalCredit) < 0.01 && totalDebit > 0,
    empty: totalDebit === 0 && totalCredit === 0,
  };
}

/** The hint under a row's amounts when the side looks wrong for the account's type. */
export function sideHints(row: FormRow, account: Account | undefined): { debit?: string; credit?: string } {
  if (!account) return {};
  const code = account.code;
  const hints: { debit?: string; credit?: string } = {};
  if (row.debit > 0 && (code.startsWith('4-') || code.startsWith('3-') || code.startsWith('2-'))) hints.debit = 'Saran: isi di Kredit';
  if (row.credit > 0 && (code.startsWith('1-') || code.startsWith('5-'))) hints.credit = 'Saran: isi di Debit';
  return hints;
}

/** Where a clicked suggestion goes: the index of the row it fills, or -1 when none fits. */
export function suggestionTarget(rows: FormRow[], position: AccountSuggestion['position'] | undefined): number {
  const firstFree = rows.findIndex((r) => !r.accountId);
  if (position === 'debit') {
    const i = rows.findIndex((r) => !r.accountId && r.credit === 0);
    return i >= 0 ? i : firstFree;
  }
  if (position === 'kredit') {
    const i = rows.findIndex((r, n) => n > 0 && !r.accountId && r.debit === 0);
    return i >= 0 ? i : firstFree;
  }
  return firstFree;
}

function todayUtc(): string {
  return new Date().toISOString().slice(0, 10);
}

export interface AccountSelectProps {
  accounts: Account[];
  value: string;
  onChange: (id: string) => void;
  'aria-label'?: string;
}

export function AccountSelect({ accounts, value, onChange, ...rest }: AccountSelectProps) {
  return (
    <select className="form-input" value={value} onChange={(e) => onChange(e.target.value)} aria-label={rest['aria-label']}>
      <option value="">— Pilih Akun —</option>
      {accounts.map((a) => (
        <option key={a.id} value={a.id}>
          {a.code} — {a.name}
        </option>
      ))}
    </select>
  );
}

const hintStyle = { fontSize: 10, color: '#dc2626', marginTop: 2 } as const;

export function JournalPage() {
  const organization = useAppStore((s) => s.organization);
  const accounts = useAppStore((s) => s.accounts);
  const [view, setView] = useState<'list' | 'create'>('list');
  const [entries, setEntries] = useState<JournalEntry[]>([]);
  const [page, setPage] = useState(1);
  const [saving, setSaving] = useState(false);
  const [suggestions, setSuggestions] = useState<AccountSuggestion[]>([]);
  const [rows, setRows] = useState<FormRow[]>(emptyRows);
  const [date, setDate] = useState(todayUtc);
  const [description, setDescription] = useState('');
  const focusTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const orgId = organization?.id;

  // The load on mount and on a change of organization or page reports to the console only;
  // a reload after a write reports its failure to the user with the given prefix.
  const load = useCallback(
    async (failurePrefix?: string) => {
      if (!orgId) return;
      try {
        setEntries(await listJournalEntries(orgId, page, JOURNAL_PAGE_SIZE));
      } catch (e) {
        if (failurePrefix) alertFailure(e, failurePrefix);
        else console.error('Failed to load entries:', e);
        setEntries([]);
      }
    },
    [orgId, page],
  );

  useEffect(() => {
    if (!orgId) return;
    useAppStore
      .getState()
      .refreshAccounts()
      .catch(() => {});
    void load();
  }, [orgId, load]);

  // Suggestions follow the description, 500 ms after the last change; any failure clears them.
  useEffect(() => {
    if (!orgId || description.length < 3) {
      setSuggestions([]);
      return;
    }
    let live = true;
    const timer = setTimeout(() => {
      invoke('get_ai_suggestions', { organizationId: orgId, description })
        .then((r) => {
          if (live) setSuggestions(Array.isArray(r?.suggestions) ? r.suggestions : []);
        })
        .catch(() => {
          if (live) setSuggestions([]);
        });
    }, 500);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [orgId, description]);

  useEffect(() => () => clearTimeout(focusTimer.current), []);

  const balance = balanceOf(rows);
  const canSave = balance.balanced && description !== '' && !saving;

  const updateRow = (id: number, patch: Partial<FormRow>) => setRows((rs) => rs.map((r) => (r.id === id ? { ...r, ...patch } : r)));

  const addRow = () => setRows((rs) => [...rs, { id: Date.now(), accountId: '', description: '', debit: 0, credit: 0 }]);

  const removeRow = (id: number) => setRows((rs) => (rs.length <= 2 ? rs : rs.filter((r) => r.id !== id)));

  const applySuggestion = (s: AccountSuggestion) => {
    const index = suggestionTarget(rows, s.position);
    if (index < 0) return;
    const row = rows[index];
    updateRow(row.id, { accountId: s.account_id });
    if (s.position === 'debit' || s.position === 'kredit') {
      const target = `${s.position === 'debit' ? 'debit' : 'credit'}-${row.id}`;
      clearTimeout(focusTimer.current);
      focusTimer.current = setTimeout(() => document.getElementById(target)?.focus(), 50);
    }
  };

  const save = async () => {
    if (!organization || !canSave) return;
    setSaving(true);
    try {
      const lines = rows
        .filter((r) => r.accountId && (r.debit > 0 || r.credit > 0))
        .map((r) => {
          const line: CreateJournalLineInput = { account_id: r.accountId, debit_amount: r.debit, credit_amount: r.credit };
          if (r.description) line.description = r.description;
          return line;
        });
      const result = await createJournalEntry({ organization_id: organization.id, date, description, lines });
      const warnings: string[] = Array.isArray(result?.warnings) ? result.warnings : [];
      if (warnings.length > 0) alert('⚠️ Peringatan:\n' + warnings.join('\n') + '\n\nJurnal tetap tersimpan.');
      setRows(emptyRows());
      setDescription('');
      setView('list');
      await load('Gagal: ');
    } catch (e) {
      alertFailure(e, 'Gagal menyimpan: ');
    } finally {
      setSaving(false);
    }
  };

  const cancelEntry = async (entry: JournalEntry) => {
    const yes = await confirmDialog(
      `Batalkan jurnal #${entry.entry_number} "${entry.description}"?\n\n` +
        'Jurnal akan ditandai BATAL dan dibuat jurnal koreksi otomatis (reversal).\n\nAudit trail tetap tersimpan.',
      { title: 'Batalkan Jurnal', kind: 'warning' },
    );
    if (!yes) return;
    try {
      await invoke('delete_journal_entry', { journalEntryId: entry.id });
      queueSync('journal_entry', entry.id, 'delete', {});
    } catch (e) {
      alertFailure(e);
      return;
    }
    await load('Gagal: ');
  };

  if (view === 'create') {
    return (
      <div>
        <div className="page-header">
          <h1>Jurnal Baru</h1>
          <p>Catat transaksi keuangan dengan debit dan kredit</p>
        </div>
        <div className="card" style={{ marginBottom: 'var(--space-md)' }}>
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 2fr', gap: 'var(--space-md)' }}>
            <div>
              <label className="form-label" htmlFor="journal-date">
                Tanggal
              </label>
              <input id="journal-date" type="date" className="form-input" value={date} onChange={(e) => setDate(e.target.value)} />
            </div>
            <div>
              <label className="form-label" htmlFor="journal-description">
                Keterangan *
              </label>
              <input
                id="journal-description"
                className="form-input"
                placeholder="Contoh: Pembelian perlengkapan kantor"
                value={description}
                onChange={(e) => setDescription(e.target.value)}
              />
            </div>
          </div>
        </div>

        <div className="card" style={{ padding: 0, overflow: 'hidden', marginBottom: 'var(--space-md)' }}>
          <table className="data-table">
            <thead>
              <tr>
                <th>Akun</th>
                <th style={{ width: 180 }}>Debit (Rp)</th>
                <th style={{ width: 180 }}>Kredit (Rp)</th>
                <th style={{ width: 48 }} />
              </tr>
            </thead>
            <tbody>
              {rows.map((row, n) => {
                const hints = sideHints(
                  row,
                  accounts.find((a) => a.id === row.accountId),
                );
                return (
                  <tr key={row.id} data-testid="journal-row">
                    <td>
                      <AccountSelect
                        accounts={accounts}
                        value={row.accountId}
                        onChange={(id) => updateRow(row.id, { accountId: id })}
                        aria-label={`Akun baris ${n + 1}`}
                      />
                    </td>
                    <td>
                      <input
                        id={`debit-${row.id}`}
                        className="form-input amount-input"
                        inputMode="numeric"
                        pattern="[0-9]*"
                        aria-label={`Debit baris ${n + 1}`}
                        value={row.debit === 0 ? '' : String(row.debit)}
                        onChange={(e) => updateRow(row.id, { debit: parseAmount(e.target.value) })}
                      />
                      {hints.debit && <div style={hintStyle}>{hints.debit}</div>}
                    </td>
                    <td>
                      <input
                        id={`credit-${row.id}`}
                        className="form-input amount-input"
                        inputMode="numeric"
                        pattern="[0-9]*"
                        aria-label={`Kredit baris ${n + 1}`}
                        value={row.credit === 0 ? '' : String(row.credit)}
                        onChange={(e) => updateRow(row.id, { credit: parseAmount(e.target.value) })}
                      />
                      {hints.credit && <div style={hintStyle}>{hints.credit}</div>}
                    </td>
                    <td>
                      <button className="btn-icon" onClick={() => removeRow(row.id)} disabled={rows.length <= 2} aria-label="Hapus baris">
                        ✕
                      </button>
                    </td>
                  </tr>
                );
              })}
              <tr className="totals-row">
                <td>
                  <button className="btn-secondary" onClick={addRow}>
                    + Tambah Baris
                  </button>
                </td>
                <td className="cell-amount" style={{ fontWeight: 700, fontFamily: 'var(--font-mono)', textAlign: 'right' }} data-testid="total-debit">
                  {formatNumber(balance.totalDebit)}
                </td>
                <td className="cell-amount" style={{ fontWeight: 700, fontFamily: 'var(--font-mono)', textAlign: 'right' }} data-testid="total-credit">
                  {formatNumber(balance.totalCredit)}
                </td>
                <td />
              </tr>
            </tbody>
          </table>
        </div>

        <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 'var(--space-md)' }}>
          <div
            className={'balance-indicator' + (balance.balanced ? ' balanced' : balance.empty ? '' : ' unbalanced')}
            data-testid="balance-indicator"
          >
            {balance.balanced
              ? '✓ Seimbang'
              : balance.empty
                ? 'Masukkan nilai debit dan kredit'
                : `✕ Selisih: Rp ${formatNumber(Math.abs(balance.totalDebit - balance.totalCredit))}`}
          </div>
          <div style={{ display: 'flex', alignItems: 'center', gap: 'var(--space-sm)' }}>
            {description === '' && <span style={{ fontSize: 12, color: 'var(--color-danger)' }}>Isi keterangan dulu</span>}
            <button data-escape className="btn-secondary" onClick={() => setView('list')}>
              Batal
            </button>
            <button className="btn-primary" onClick={() => void save()} disabled={!canSave}>
              {saving ? 'Menyimpan...' : 'Simpan Jurnal'}
            </button>
          </div>
        </div>

        {suggestions.length > 0 && (
          <div
            data-testid="journal-suggestions"
            style={{
              marginTop: 'var(--space-md)',
              padding: 'var(--space-md)',
              background: 'var(--color-ai-light)',
              border: '1px solid #e9e4f5',
              borderRadius: 'var(--radius-md)',
              display: 'flex',
              flexWrap: 'wrap',
              alignItems: 'center',
              gap: 'var(--space-sm)',
            }}
          >
            <span className="ai-badge">
              <SparkleIcon size={12} weight="fill" /> Saran AI
            </span>
            {suggestions.map((s) => (
              <button
                key={`${s.account_id}-${s.position ?? ''}`}
                className="btn-secondary"
                style={{ fontSize: 12, padding: '4px 10px', display: 'inline-flex', alignItems: 'center', gap: 6 }}
                onClick={() => applySuggestion(s)}
              >
                <span>
                  {s.account_code} — {s.account_name}
                </span>
                {s.position === 'debit' && (
                  <span style={{ background: '#dbeafe', color: '#1d4ed8', borderRadius: 4, padding: '0 4px', fontWeight: 700 }}>D</span>
                )}
                {s.position === 'kredit' && (
                  <span style={{ background: '#fce7f3', color: '#be185d', borderRadius: 4, padding: '0 4px', fontWeight: 700 }}>K</span>
                )}
                <span style={{ color: s.confidence >= 0.8 ? 'var(--color-secondary)' : 'var(--color-warning)' }}>
                  {Math.round(s.confidence * 100)}%
                </span>
              </button>
            ))}
          </div>
        )}
      </div>
    );
  }

  return (
    <div>
      <div className="page-header" style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start' }}>
        <div>
          <h1>Jurnal</h1>
          <p>{entries.length} entri jurnal tercatat</p>
        </div>
        <button className="btn-primary" onClick={() => setView('create')}>
          + Jurnal Baru
        </button>
      </div>

      {entries.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">📝</div>
          <h3>Belum ada jurnal</h3>
          <p>Buat jurnal pertama Anda untuk mulai mencatat transaksi keuangan.</p>
          <button className="btn-primary" onClick={() => setView('create')}>
            + Buat Jurnal Pertama
          </button>
        </div>
      ) : (
        <div className="card" style={{ padding: 0, overflow: 'hidden' }}>
          <table className="data-table">
            <thead>
              <tr>
                <th>No</th>
                <th>Tanggal</th>
                <th>Keterangan</th>
                <th style={{ textAlign: 'right' }}>Debit</th>
                <th style={{ textAlign: 'right' }}>Kredit</th>
                <th style={{ width: 72 }} />
              </tr>
            </thead>
            <tbody>
              {entries.map((entry) => {
                const debit = entry.lines.reduce((s, l) => s + l.debit_amount, 0);
                const credit = entry.lines.reduce((s, l) => s + l.credit_amount, 0);
                const voided = entry.is_voided;
                return (
                  <tr
                    key={entry.id}
                    data-testid="journal-entry"
                    style={voided ? { opacity: 0.5, textDecoration: 'line-through' } : undefined}
                  >
                    <td className="cell-nowrap" style={{ fontFamily: 'var(--font-mono)' }}>#{entry.entry_number}</td>
                    <td className="cell-date">{entry.date}</td>
                    <td>{entry.description}</td>
                    <td className="cell-amount" style={{ textAlign: 'right' }}>{formatNumber(debit)}</td>
                    <td className="cell-amount" style={{ textAlign: 'right' }}>{formatNumber(credit)}</td>
                    <td>
                      {voided ? (
                        <span className="badge badge-liability">BATAL</span>
                      ) : (
                        <button className="btn-icon" title="Batalkan" onClick={() => void cancelEntry(entry)}>
                          <TrashIcon size={16} />
                        </button>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}

      {/* Earlier pages can hold entries when a later one comes back empty: keep the way back. */}
      {(entries.length > 0 || page > 1) && (
        <div style={{ display: 'flex', justifyContent: 'center', alignItems: 'center', gap: 'var(--space-md)', marginTop: 'var(--space-md)' }}>
          <button className="btn-secondary" onClick={() => setPage((p) => Math.max(1, p - 1))} disabled={page <= 1}>
            Sebelumnya
          </button>
          <span style={{ fontSize: 13 }}>Halaman {page}</span>
          <button className="btn-secondary" onClick={() => setPage((p) => p + 1)} disabled={entries.length < JOURNAL_PAGE_SIZE}>
            Berikutnya
          </button>
        </div>
      )}
    </div>
  );
}

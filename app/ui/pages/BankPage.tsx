// Page "Bank": the organization's bank accounts, statement import into the selected account,
// the reconciliation summary and the matching of statement lines with journal entries.
// Invariants: the summary and lines shown always belong to the selected account (answers
// for an account or page no longer shown are dropped); nothing is queued for sync.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../bridge';
import { alert, alertFailure, confirmDialog, errorMessage, openFileDialog } from '../dialogs';
import { useAppStore } from '../store';
import {
  CANDIDATES_SHOWN,
  LINES_PER_PAGE,
  differingAmountMessage,
  formatNumber,
  offeredLedgerAccounts,
  rankCandidates,
  signedMoney,
  type BankAccount,
  type BankImportResult,
  type BankTransaction,
  type CandidateEntry,
  type ReconciliationSummary,
} from './bank/reconcile';

const small = { padding: '4px 10px', fontSize: 12 } as const;
const mono = { fontFamily: 'var(--font-mono)' } as const;

export function BankPage() {
  const organization = useAppStore((s) => s.organization);
  const accounts = useAppStore((s) => s.accounts);
  const ledgerAccounts = offeredLedgerAccounts(accounts);

  const [bankAccounts, setBankAccounts] = useState<BankAccount[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [lines, setLines] = useState<BankTransaction[]>([]);
  const [page, setPage] = useState(1);
  const [summary, setSummary] = useState<ReconciliationSummary | null>(null);

  const [formOpen, setFormOpen] = useState(false);
  const [name, setName] = useState('');
  const [bankName, setBankName] = useState('');
  const [accountNumber, setAccountNumber] = useState('');
  const [ledgerId, setLedgerId] = useState('');
  const [savingAccount, setSavingAccount] = useState(false);

  const [importing, setImporting] = useState(false);
  const [importResult, setImportResult] = useState<BankImportResult | null>(null);

  const [matching, setMatching] = useState<BankTransaction | null>(null);
  const [candidates, setCandidates] = useState<CandidateEntry[]>([]);

  // The account and page whose data the screen should show; answers for others are stale.
  const shown = useRef({ id: selectedId, page });
  shown.current = { id: selectedId, page };

  const loadBankAccounts = useCallback(async () => {
    if (!organization) return;
    try {
      const list = await invoke('list_bank_accounts', { organizationId: organization.id });
      setBankAccounts(list);
      setSelectedId((current) => current ?? (list.length > 0 ? list[0].id : null));
    } catch (e) {
      console.error('Failed to load bank accounts:', e);
    }
  }, [organization]);

  /** Summary, then lines, of the account and page on screen; a failing line list rejects. */
  const reloadSelected = useCallback(async (id: string, pageNo: number) => {
    const stale = () => shown.current.id !== id || shown.current.page !== pageNo;
    try {
      const s = await invoke('get_reconciliation_summary', { bankAccountId: id });
      if (!stale()) setSummary(s);
    } catch (e) {
      console.error('Failed to load reconciliation summary:', e);
      if (!stale()) setSummary(null);
    }
    const list = await invoke('list_bank_transactions', { bankAccountId: id, page: pageNo, pageSize: LINES_PER_PAGE });
    if (!stale()) setLines(list);
  }, []);

  const reloadShown = () => (selectedId ? reloadSelected(selectedId, page) : Promise.resolve());

  useEffect(() => {
    // Another organization: nothing of the previous one's accounts stays on screen.
    setBankAccounts([]);
    setSelectedId(null);
    setLines([]);
    setSummary(null);
    setMatching(null);
    setPage(1);
    void loadBankAccounts();
  }, [loadBankAccounts]);

  useEffect(() => {
    if (!selectedId) return;
    reloadSelected(selectedId, page).catch((e) => console.error('Failed to load bank transactions:', e));
  }, [selectedId, page, reloadSelected]);

  const selectAccount = (id: string) => {
    if (id === selectedId) return;
    // A new account starts on its first page; its lines replace the other account's at once.
    setLines([]);
    setSummary(null);
    setPage(1);
    setSelectedId(id);
  };

  const saveAccount = async () => {
    if (!organization || !name.trim() || !ledgerId || savingAccount) return;
    // No command removes a bank account: a second press while the first runs must not make a second one.
    setSavingAccount(true);
    try {
      await invoke('create_bank_account', {
        input: {
          organization_id: organization.id,
          account_id: ledgerId,
          name,
          bank_name: bankName || null,
          account_number: accountNumber || null,
        },
      });
    } catch (e) {
      console.error('Failed to create bank account:', e);
      setSavingAccount(false);
      return;
    }
    setSavingAccount(false);
    setFormOpen(false);
    setName('');
    setBankName('');
    setAccountNumber('');
    await loadBankAccounts();
  };

  const importStatement = async () => {
    if (!selectedId) return;
    const id = selectedId;
    try {
      const path = await openFileDialog({ multiple: false, filters: [{ name: 'CSV', extensions: ['csv'] }] });
      if (!path) return;
      setImporting(true);
      setImportResult(null);
      const result = await invoke('import_bank_statement', { bankAccountId: id, filePath: path });
      setImportResult(result);
      await reloadSelected(id, page);
    } catch (e) {
      alert(`Gagal impor: ${errorMessage(e)}`);
    } finally {
      setImporting(false);
    }
  };

  const unmatch = async (line: BankTransaction) => {
    try {
      await invoke('unreconcile_transaction', { bankTransactionId: line.id });
      await reloadShown();
    } catch (e) {
      alertFailure(e);
    }
  };

  const openMatch = async (line: BankTransaction) => {
    if (!organization) return;
    setMatching(line);
    try {
      setCandidates(await invoke('list_journal_entries', { organizationId: organization.id }));
    } catch (e) {
      console.error('Failed to load journal entries for matching:', e);
    }
  };

  const choose = async (line: BankTransaction, entry: CandidateEntry, debit: number) => {
    if (Math.abs(debit - Math.abs(line.amount)) >= 1) {
      const go = await confirmDialog(differingAmountMessage(debit, line.amount), { title: 'Jumlah Berbeda', kind: 'warning' });
      if (!go) return;
    }
    try {
      await invoke('reconcile_transaction', { bankTransactionId: line.id, journalEntryId: entry.id });
      setMatching(null);
      await reloadShown();
    } catch (e) {
      alertFailure(e);
    }
  };

  const selected = bankAccounts.find((a) => a.id === selectedId) ?? null;
  const selectedInfo = selected ? [selected.bank_name, selected.account_number].filter((v) => v) : [];
  const ranked = matching ? rankCandidates(candidates, matching) : [];
  const summaryMatched = summary ? Math.abs(summary.difference) < 1 && summary.outstanding_count === 0 : false;

  return (
    <div className="bank-page">
      <div className="page-header" style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start', gap: 16 }}>
        <div>
          <h1>Bank</h1>
          <p>Kelola rekening bank dan impor mutasi</p>
        </div>
        <div style={{ display: 'flex', gap: 8, flexShrink: 0, whiteSpace: 'nowrap' }}>
          {selectedId && (
            <button className="btn-secondary" onClick={importStatement} disabled={importing}>
              {importing ? 'Mengimpor...' : 'Impor Mutasi CSV'}
            </button>
          )}
          <button className="btn-primary" onClick={() => setFormOpen(true)}>
            + Tambah Rekening
          </button>
        </div>
      </div>

      {formOpen && (
        <div className="card" style={{ marginBottom: 16 }}>
          <div className="card-title">Rekening Baru</div>
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 12 }}>
            <div>
              <label className="form-label" htmlFor="bank-name-field">Nama Rekening *</label>
              <input id="bank-name-field" className="form-input" placeholder="mis. Rekening Operasional" value={name} onChange={(e) => setName(e.target.value)} />
            </div>
            <div>
              <label className="form-label" htmlFor="bank-bank-field">Nama Bank</label>
              <input id="bank-bank-field" className="form-input" placeholder="mis. BCA" value={bankName} onChange={(e) => setBankName(e.target.value)} />
            </div>
            <div>
              <label className="form-label" htmlFor="bank-number-field">No. Rekening</label>
              <input id="bank-number-field" className="form-input" placeholder="1234567890" value={accountNumber} onChange={(e) => setAccountNumber(e.target.value)} />
            </div>
            <div>
              <label className="form-label" htmlFor="bank-ledger-field">Akun COA *</label>
              <select id="bank-ledger-field" className="form-input" value={ledgerId} onChange={(e) => setLedgerId(e.target.value)}>
                <option value="">— Pilih Akun —</option>
                {ledgerAccounts.map((a) => (
                  <option key={a.id} value={a.id}>
                    {a.code} — {a.name}
                  </option>
                ))}
              </select>
            </div>
          </div>
          <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8, marginTop: 12 }}>
            <button data-escape className="btn-secondary" onClick={() => setFormOpen(false)}>
              Batal
            </button>
            <button className="btn-primary" onClick={saveAccount} disabled={!name.trim() || !ledgerId || savingAccount}>
              {savingAccount ? 'Menyimpan...' : 'Simpan'}
            </button>
          </div>
        </div>
      )}

      {bankAccounts.length > 0 && (
        <div style={{ marginBottom: 16 }}>
          <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap' }} role="group" aria-label="Rekening bank">
            {bankAccounts.map((a) => (
              <button
                key={a.id}
                className={a.id === selectedId ? 'btn-primary' : 'btn-secondary'}
                aria-pressed={a.id === selectedId}
                onClick={() => selectAccount(a.id)}
              >
                {a.name}
              </button>
            ))}
          </div>
          {selectedInfo.length > 0 && (
            <div style={{ fontSize: 12, color: 'var(--color-neutral-500)', marginTop: 6 }}>{selectedInfo.join(' — ')}</div>
          )}
        </div>
      )}

      {importResult && (
        <div
          className="card bank-import-result"
          style={{ marginBottom: 16, background: 'var(--color-secondary-light)', color: 'var(--color-secondary)', borderColor: 'var(--color-secondary)' }}
        >
          {'✓ Berhasil impor ' + importResult.imported_count + ' transaksi'}
          {importResult.skipped_count > 0 && ' (' + importResult.skipped_count + ' baris dilewati)'}
        </div>
      )}

      {selectedId && summary && (
        <div className="card" style={{ marginBottom: 16 }} aria-label="Ringkasan Rekonsiliasi">
          <div className="card-title">Ringkasan Rekonsiliasi</div>
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: 12 }}>
            <Figure label="Saldo Buku (Ledger)" value={signedMoney(summary.book_balance)} />
            <Figure label="Saldo Rekening Koran" value={signedMoney(summary.statement_balance)} />
            <Figure
              label="Selisih"
              value={signedMoney(summary.difference)}
              color={Math.abs(summary.difference) < 1 ? 'var(--color-secondary)' : 'var(--color-danger)'}
            />
            <Figure
              label="Belum Cocok"
              value={summary.outstanding_count + ' transaksi'}
              color={summary.outstanding_count > 0 ? 'var(--color-warning)' : 'var(--color-secondary)'}
            />
          </div>
          <div style={{ marginTop: 12, fontSize: 13, color: summaryMatched ? 'var(--color-secondary)' : 'var(--color-neutral-500)' }}>
            {summaryMatched
              ? '✓ Buku dan rekening koran sudah cocok.'
              : 'Cocokkan transaksi yang belum ter-rekonsiliasi agar saldo buku sama dengan rekening koran.'}
          </div>
        </div>
      )}

      {bankAccounts.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">🏦</div>
          <h3>Belum ada rekening bank</h3>
          <p>Tambah rekening bank untuk mulai impor mutasi dan rekonsiliasi.</p>
        </div>
      ) : lines.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">📄</div>
          <h3>Belum ada transaksi</h3>
          <p>Impor file CSV mutasi bank untuk mulai rekonsiliasi.</p>
        </div>
      ) : (
        <div className="card">
          <table className="data-table bank-lines">
            <thead>
              <tr>
                <th>Tanggal</th>
                <th>Keterangan</th>
                <th style={{ textAlign: 'right' }}>Jumlah</th>
                <th>Status</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {lines.map((line) => (
                <tr key={line.id}>
                  <td className="cell-date" style={mono}>{line.date}</td>
                  <td>{line.description}</td>
                  <td className="cell-amount" style={{ ...mono, textAlign: 'right', color: line.amount >= 0 ? 'var(--color-secondary)' : 'var(--color-danger)' }}>
                    {signedMoney(line.amount)}
                  </td>
                  <td>
                    {line.reconciled ? <span className="badge badge-revenue">Cocok</span> : <span className="badge badge-warning">Belum</span>}
                  </td>
                  <td style={{ textAlign: 'right' }}>
                    {line.reconciled ? (
                      <button
                        className="btn-secondary"
                        style={{ ...small, color: 'var(--color-danger)' }}
                        title="Batalkan rekonsiliasi"
                        onClick={() => unmatch(line)}
                      >
                        Batal
                      </button>
                    ) : (
                      <button className="btn-secondary" style={small} onClick={() => openMatch(line)}>
                        Cocokkan
                      </button>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          <div style={{ display: 'flex', justifyContent: 'center', alignItems: 'center', gap: 12, marginTop: 12 }}>
            <button className="btn-secondary" style={small} disabled={page <= 1} onClick={() => setPage((p) => Math.max(1, p - 1))}>
              Sebelumnya
            </button>
            <span style={{ fontSize: 13 }}>{'Halaman ' + page}</span>
            <button className="btn-secondary" style={small} disabled={lines.length < LINES_PER_PAGE} onClick={() => setPage((p) => p + 1)}>
              Berikutnya
            </button>
          </div>
        </div>
      )}

      {matching && (
        <div className="bank-match-panel" role="dialog" aria-label="Cocokkan Transaksi">
          <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start', marginBottom: 12 }}>
            <div>
              <div style={{ fontWeight: 600 }}>Cocokkan Transaksi</div>
              <div style={{ fontSize: 13, color: 'var(--color-neutral-500)' }}>
                {[matching.date, matching.description, signedMoney(matching.amount)].join(' — ')}
              </div>
            </div>
            <button data-escape className="btn-secondary" style={small} onClick={() => setMatching(null)}>
              Tutup
            </button>
          </div>
          <table className="data-table">
            <thead>
              <tr>
                <th>No</th>
                <th>Tanggal</th>
                <th>Keterangan</th>
                <th style={{ textAlign: 'right' }}>Jumlah</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {ranked.length === 0 ? (
                <tr>
                  <td colSpan={5} style={{ textAlign: 'center', color: 'var(--color-neutral-500)' }}>
                    Tidak ada jurnal
                  </td>
                </tr>
              ) : (
                ranked.slice(0, CANDIDATES_SHOWN).map((c) => (
                  <tr
                    key={c.entry.id}
                    className={c.amountMatch ? 'bank-candidate-match' : undefined}
                    style={c.amountMatch ? { background: 'var(--color-secondary-light)' } : undefined}
                  >
                    <td className="cell-nowrap" style={mono}>{'JE-' + c.entry.entry_number}</td>
                    <td className="cell-date" style={mono}>{c.entry.date}</td>
                    <td>{c.entry.description}</td>
                    <td className="cell-amount" style={{ ...mono, textAlign: 'right' }}>{'Rp ' + formatNumber(c.totalDebit)}</td>
                    <td style={{ textAlign: 'right' }}>
                      <button className="btn-primary" style={small} onClick={() => choose(matching, c.entry, c.totalDebit)}>
                        Pilih
                      </button>
                    </td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
          {ranked.some((c) => c.amountMatch) && (
            <div style={{ fontSize: 12, color: 'var(--color-neutral-500)', marginTop: 8 }}>💡 Baris hijau = jumlah cocok dengan transaksi bank</div>
          )}
        </div>
      )}
    </div>
  );
}

function Figure({ label, value, color }: { label: string; value: string; color?: string }) {
  return (
    <div>
      <div style={{ fontSize: 12, color: 'var(--color-neutral-500)' }}>{label}</div>
      <div style={{ fontSize: 16, fontFamily: 'var(--font-mono)', fontWeight: 600, color }}>{value}</div>
    </div>
  );
}

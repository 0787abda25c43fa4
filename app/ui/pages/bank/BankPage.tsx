// Page "Bank": the organization's bank accounts, statement import into the selected account,
// the reconciliation summary and the matching of statement lines with journal entries.
// Invariants: the summary and lines shown always belong to the selected account (answers
// for an account or page no longer shown are dropped); nothing is queued for sync.
import { useEffect, useState } from 'react';
import { invoke } from '../../bridge';
import { PageHeader } from '../../components/PageHeader';
import { alert, alertFailure, confirmDialog, errorMessage, openFileDialog } from '../../dialogs';
import { useAppStore } from '../../store';
import './bank.css';
import { AccountForm, AccountPicker, ImportNote, SummaryCard } from './BankParts';
import { LinesTable, MatchPanel, NoAccounts, NoLines } from './BankLines';
import { amountMatches, differingAmountMessage, offeredLedgerAccounts, rankCandidates } from './reconcile';
import type { BankImportResult, BankTransaction, MatchCandidate } from '../../contract';
import { useBank, useCandidates, type NewBankAccount } from './useBank';

const EMPTY_FORM: NewBankAccount = { name: '', bankName: '', accountNumber: '', ledgerId: '' };

export function BankPage() {
  const organization = useAppStore((s) => s.organization);
  const accounts = useAppStore((s) => s.accounts);
  const bank = useBank(organization);
  const { selectedId } = bank;

  const [formOpen, setFormOpen] = useState(false);
  const [form, setForm] = useState<NewBankAccount>(EMPTY_FORM);
  const [importResult, setImportResult] = useState<BankImportResult | null>(null);
  const [matching, setMatching] = useState<BankTransaction | null>(null);
  const candidates = useCandidates(matching);

  // Another organization: no panel of the previous one's lines stays open.
  useEffect(() => setMatching(null), [organization]);

  const saveAccount = async () => {
    if (!form.name.trim() || !form.ledgerId) return;
    const made = await bank.createAccount(form, () => {
      setFormOpen(false);
      // The ledger account stays chosen for the next account.
      setForm((f) => ({ ...EMPTY_FORM, ledgerId: f.ledgerId }));
    });
    if (made) await bank.reloadAccounts();
  };

  const importStatement = async () => {
    if (!selectedId) return;
    const id = selectedId;
    try {
      const path = await openFileDialog({ multiple: false, filters: [{ name: 'CSV', extensions: ['csv'] }] });
      if (!path) return;
      await bank.runImport(async () => {
        setImportResult(null);
        setImportResult(await invoke('import_bank_statement', { bankAccountId: id, filePath: path }));
        await bank.reloadShown();
      });
    } catch (e) {
      alert(`Gagal impor: ${errorMessage(e)}`);
    }
  };

  const unmatch = (line: BankTransaction) =>
    bank.runWrite(async () => {
      try {
        await invoke('unreconcile_transaction', { bankTransactionId: line.id });
        await bank.reloadShown();
      } catch (e) {
        alertFailure(e);
      }
    });

  const choose = (line: BankTransaction, entry: MatchCandidate, movement: number) =>
    bank.runWrite(async () => {
      if (!amountMatches(movement, line.amount)) {
        const go = await confirmDialog(differingAmountMessage(movement, line.amount), { title: 'Jumlah Berbeda', kind: 'warning' });
        if (!go) return;
      }
      try {
        await invoke('reconcile_transaction', { bankTransactionId: line.id, journalEntryId: entry.id });
        setMatching(null);
        await bank.reloadShown();
      } catch (e) {
        alertFailure(e);
      }
    });


  const actions = (
    <>
      {selectedId && (
        <button className="btn-secondary" onClick={importStatement} disabled={bank.importing}>
          {bank.importing ? 'Mengimpor...' : 'Impor Mutasi CSV'}
        </button>
      )}
      <button className="btn-primary" onClick={() => setFormOpen(true)}>
        + Tambah Rekening
      </button>
    </>
  );

  return (
    <div className="bank-page">
      <PageHeader title="Bank" subtitle="Kelola rekening bank dan impor mutasi" actions={actions} />
      {formOpen && (
        <AccountForm
          form={form}
          onChange={setForm}
          ledgerAccounts={offeredLedgerAccounts(accounts)}
          saving={bank.savingAccount}
          onCancel={() => setFormOpen(false)}
          onSave={saveAccount}
        />
      )}
      {bank.accounts.length > 0 && <AccountPicker accounts={bank.accounts} selectedId={selectedId} onSelect={bank.select} />}
      {importResult && <ImportNote result={importResult} />}
      {selectedId && bank.summary && <SummaryCard summary={bank.summary} />}
      {bank.accounts.length === 0 ? (
        <NoAccounts />
      ) : bank.lines.length === 0 ? (
        <NoLines />
      ) : (
        <LinesTable lines={bank.lines} page={bank.page} onPage={bank.setPage} onMatch={setMatching} onUnmatch={unmatch} />
      )}
      {matching && (
        <MatchPanel
          line={matching}
          ranked={rankCandidates(candidates, matching)}
          onClose={() => setMatching(null)}
          onChoose={(entry, movement) => choose(matching, entry, movement)}
        />
      )}
    </div>
  );
}

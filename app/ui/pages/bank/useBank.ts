// Loading and writing for the bank page: the organization's bank accounts, the selected
// account's reconciliation summary and one page of its statement lines, and the guarded
// writes. Invariant: what the page holds always belongs to the selected account and page;
// an answer for an account, page or organization no longer shown is dropped (the loads go
// through useLoad, so only the latest request's answer lands).
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../bridge';
import type { Organization } from '../../contract';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import { LINES_PER_PAGE, type BankAccount, type BankTransaction, type CandidateEntry, type ReconciliationSummary } from './reconcile';

export interface NewBankAccount {
  name: string;
  bankName: string;
  accountNumber: string;
  ledgerId: string;
}

export function useBank(organization: Organization | null) {
  const orgId = organization?.id ?? null;
  const fetchAccounts = useCallback(() => invoke('list_bank_accounts', { organizationId: orgId! }), [orgId]);
  const accounts = useLoad<BankAccount[]>(orgId ? fetchAccounts : null, [], 'bank accounts');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [page, setPage] = useState(1);

  // The first account listed is selected once there is one; a later list keeps the choice.
  if (selectedId === null && accounts.data.length > 0) setSelectedId(accounts.data[0].id);

  const fetchSummary = useCallback(async () => {
    try {
      return await invoke('get_reconciliation_summary', { bankAccountId: selectedId! });
    } catch (e) {
      console.error('Failed to load reconciliation summary:', e);
      return null;
    }
    // The summary is asked again with every page of lines, as the lines may have changed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedId, page]);
  const summary = useLoad<ReconciliationSummary | null>(selectedId ? fetchSummary : null, null, 'reconciliation summary');

  const fetchLines = useCallback(
    () => invoke('list_bank_transactions', { bankAccountId: selectedId!, page, pageSize: LINES_PER_PAGE }),
    [selectedId, page],
  );
  const lines = useLoad<BankTransaction[]>(selectedId ? fetchLines : null, [], 'bank transactions');

  const { setData: setAccounts } = accounts;
  const { setData: setSummary } = summary;
  const { setData: setLines } = lines;

  useEffect(() => {
    // Another organization: nothing of the previous one's accounts stays on screen.
    setAccounts([]);
    setSelectedId(null);
    setLines([]);
    setSummary(null);
    setPage(1);
  }, [orgId, setAccounts, setLines, setSummary]);

  const select = (id: string) => {
    if (id === selectedId) return;
    // A new account starts on its first page; its lines replace the other account's at once.
    setLines([]);
    setSummary(null);
    setPage(1);
    setSelectedId(id);
  };

  /** Summary and lines of what is on screen, asked again after a write. */
  const reloadShown = async () => {
    await Promise.all([summary.reload(), lines.reload()]);
  };

  const [savingAccount, runSaveAccount] = useBusy();
  /** True when the account was made; no command removes one, so a second press is refused. */
  const createAccount = async (form: NewBankAccount): Promise<boolean> => {
    if (!orgId) return false;
    const made = await runSaveAccount(async () => {
      try {
        await invoke('create_bank_account', {
          input: {
            organization_id: orgId,
            account_id: form.ledgerId,
            name: form.name,
            bank_name: form.bankName || null,
            account_number: form.accountNumber || null,
          },
        });
        return true;
      } catch (e) {
        console.error('Failed to create bank account:', e);
        return false;
      }
    });
    return made === true;
  };

  const [importing, runImport] = useBusy();
  const [writing, runWrite] = useBusy();

  return {
    accounts: accounts.data,
    reloadAccounts: accounts.reload,
    selectedId,
    select,
    page,
    setPage,
    summary: summary.data,
    lines: lines.data,
    reloadShown,
    savingAccount,
    createAccount,
    importing,
    runImport,
    writing,
    runWrite,
  };
}

/** The journal entries offered for one statement line; asked again for each line opened. */
export function useCandidates(organization: Organization | null, line: BankTransaction | null) {
  const orgId = organization?.id ?? null;
  const fetchEntries = useCallback(
    (): Promise<CandidateEntry[]> => invoke('list_journal_entries', { organizationId: orgId! }),
    // The line itself is not sent: opening another line asks again for the newest entries.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [orgId, line],
  );
  return useLoad<CandidateEntry[]>(orgId && line ? fetchEntries : null, [], 'journal entries for matching').data;
}

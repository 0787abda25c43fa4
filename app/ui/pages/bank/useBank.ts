// Loading and writing for the bank page: the organization's bank accounts, the selected
// account's reconciliation summary and one page of its statement lines, and the guarded
// writes. Invariant: what the page holds always belongs to the selected account and page;
// an answer for an account, page or organization no longer shown is dropped (the loads go
// through useLoad, so only the latest request's answer lands).
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../bridge';
import type { Organization, BankAccount, BankTransaction, MatchCandidate, ReconciliationSummary } from '../../contract';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import { LINES_PER_PAGE } from './reconcile';

export interface NewBankAccount {
  name: string;
  bankName: string;
  accountNumber: string;
  ledgerId: string;
}

interface AccountsAnswer {
  list: BankAccount[];
}

const NO_ACCOUNTS: AccountsAnswer = { list: [] };

export function useBank(organization: Organization | null) {
  const orgId = organization?.id ?? null;
  // Each answer is its own record, so the page can tell a new answer from the same list drawn again.
  const fetchAccounts = useCallback(async (): Promise<AccountsAnswer> => ({ list: await invoke('list_bank_accounts', { organizationId: orgId! }) }), [orgId]);
  const accounts = useLoad<AccountsAnswer>(orgId ? fetchAccounts : null, NO_ACCOUNTS, 'bank accounts');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [page, setPage] = useState(1);

  // When an answer arrives and nothing is selected, its first account is; a later answer
  // keeps the choice.
  const [answered, setAnswered] = useState(accounts.data);
  if (answered !== accounts.data) {
    setAnswered(accounts.data);
    if (selectedId === null && accounts.data.list.length > 0) setSelectedId(accounts.data.list[0].id);
  }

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
    setAccounts(NO_ACCOUNTS);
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
    await Promise.all([summary.reload(), lines.reloadAfterWrite()]);
  };

  const [savingAccount, runSaveAccount] = useBusy();
  /**
   * Makes the account and then calls `made` while the guard still holds, so the form closes
   * before the button frees; true when it was made. No command removes a bank account, so a
   * second press while the first runs is refused.
   */
  const createAccount = async (form: NewBankAccount, made: () => void): Promise<boolean> => {
    if (!orgId) return false;
    const ok = await runSaveAccount(async () => {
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
      } catch (e) {
        console.error('Failed to create bank account:', e);
        return false;
      }
      made();
      return true;
    });
    return ok === true;
  };

  const [importing, runImport] = useBusy();
  const [writing, runWrite] = useBusy();

  return {
    accounts: accounts.data.list,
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

/** The entries the backend offers for one statement line; asked again for each line opened. */
export function useCandidates(line: BankTransaction | null) {
  const fetchEntries = useCallback((): Promise<MatchCandidate[]> => invoke('list_match_candidates', { bankTransactionId: line!.id }), [line]);
  return useLoad<MatchCandidate[]>(line ? fetchEntries : null, [], 'entries for matching').data;
}

// The chart's talk with the backend: the store's account list, asked again on arrival, and
// adding an account. Invariants: the list is the store's (code order), never edited here; one
// save at a time; a refused save is alerted.
import { useEffect } from 'react';
import { createAccount } from '../../bridge';
import { alertFailure } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';
import { useAppStore } from '../../store';
import type { AccountDraft } from './AccountForm';

export function useAccounts() {
  const organization = useAppStore((s) => s.organization);
  const accounts = useAppStore((s) => s.accounts);
  const [saving, runSave] = useBusy();

  useEffect(() => {
    void useAppStore.getState().refreshAccounts();
  }, []);

  /** `onSaved` runs after the account is stored, before the list is asked again. */
  async function save(draft: AccountDraft, onSaved: () => void) {
    if (!organization || !draft.code || !draft.name) return;
    await runSave(async () => {
      try {
        await createAccount({ organization_id: organization.id, code: draft.code, name: draft.name, account_type: draft.type });
        onSaved();
        await useAppStore.getState().refreshAccounts();
      } catch (e) {
        alertFailure(e);
      }
    });
  }

  return { accounts, saving, save };
}

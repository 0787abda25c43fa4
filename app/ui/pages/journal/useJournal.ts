// The journal page's data: one page of entries, the new entry's form and the assistant's
// account suggestions for its description.
// Invariants: only the latest list asked reaches the screen, and a failed list shows as
// empty (reported to the console on its own, to the user after a write); the count in the
// header is the organization's, as the backend counts its entries, never the page's rows
// (null when it could not be asked); the form keeps at
// least two rows; suggestions follow the description 500 ms after its last change, and any
// failure clears them.
import { useCallback, useEffect, useRef, useState } from 'react';
import { getDashboardMetrics, invoke, listJournalEntries } from '../../bridge';
import type { AccountSuggestion, JournalEntry } from '../../contract';
import { alertFailure } from '../../dialogs';
import { todayUtc } from '../../format';
import { useLoad } from '../../hooks/useLoad';
import { useAppStore } from '../../store';
import { JOURNAL_PAGE_SIZE, emptyRows, suggestionTarget, type FormRow } from './journalForm';

interface JournalListData {
  entries: JournalEntry[];
  /** How many entries the organization holds, on every page; null when it could not be asked. */
  total: number | null;
}

const NO_ENTRIES: JournalListData = { entries: [], total: null };

export function useJournalEntries(orgId: string | undefined, page: number) {
  // Set by a reload after a write, so that its failure is shown rather than only logged.
  const failurePrefix = useRef<string | undefined>(undefined);

  // The accounts of the form's pickers are refreshed with every list asked.
  useEffect(() => {
    if (!orgId) return;
    useAppStore
      .getState()
      .refreshAccounts()
      .catch(() => {});
  }, [orgId, page]);

  const fetch = useCallback(async (): Promise<JournalListData> => {
    const prefix = failurePrefix.current;
    failurePrefix.current = undefined;
    // The books' metrics carry the count of every entry of the organization.
    const total = getDashboardMetrics(orgId!).then(
      (m) => m.recent_entries_count,
      () => null,
    );
    try {
      const entries = await listJournalEntries(orgId!, page, JOURNAL_PAGE_SIZE);
      return { entries, total: await total };
    } catch (e) {
      if (prefix) alertFailure(e, prefix);
      else console.error('Failed to load entries:', e);
      return { entries: [], total: await total };
    }
  }, [orgId, page]);

  const { data, reload } = useLoad(orgId ? fetch : null, NO_ENTRIES, 'entries');
  const reloadAfterWrite = useCallback(async () => {
    failurePrefix.current = 'Gagal: ';
    await reload();
  }, [reload]);
  return { entries: data.entries, total: data.total, reloadAfterWrite };
}

export function useJournalForm() {
  const [rows, setRows] = useState<FormRow[]>(emptyRows);
  const [date, setDate] = useState(() => todayUtc());
  const [description, setDescription] = useState('');
  const focusTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(focusTimer.current), []);

  const updateRow = (id: number, patch: Partial<FormRow>) => setRows((rs) => rs.map((r) => (r.id === id ? { ...r, ...patch } : r)));

  return {
    rows,
    date,
    description,
    setDate,
    setDescription,
    updateRow,
    addRow: () => setRows((rs) => [...rs, { id: Date.now(), accountId: '', description: '', debit: 0, credit: 0 }]),
    removeRow: (id: number) => setRows((rs) => (rs.length <= 2 ? rs : rs.filter((r) => r.id !== id))),
    reset: () => {
      setRows(emptyRows());
      setDescription('');
    },
    /** Fills the row the suggestion fits and moves the cursor to its amount on the suggested side. */
    applySuggestion: (s: AccountSuggestion) => {
      const index = suggestionTarget(rows, s.position);
      if (index < 0) return;
      const row = rows[index];
      updateRow(row.id, { accountId: s.account_id });
      if (s.position === 'debit' || s.position === 'kredit') {
        const target = `${s.position === 'debit' ? 'debit' : 'credit'}-${row.id}`;
        clearTimeout(focusTimer.current);
        focusTimer.current = setTimeout(() => document.getElementById(target)?.focus(), 50);
      }
    },
  };
}

export type JournalForm = ReturnType<typeof useJournalForm>;

export function useSuggestions(orgId: string | undefined, description: string): AccountSuggestion[] {
  const [suggestions, setSuggestions] = useState<AccountSuggestion[]>([]);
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
  return suggestions;
}

// Page "Jurnal Umum": the organization's journal entries, twenty a page, each voidable, and
// the form of a new manual entry with a live balance check, debit/credit hints and account
// suggestions. Invariants: the form can be saved only while it balances and has a
// description; a refused save leaves the form exactly as it was; a voided entry is only ever
// marked, never removed.
import { useState } from 'react';
import { createJournalEntry, invoke } from '../../bridge';
import type { JournalEntry } from '../../contract';
import { alert, alertFailure, confirmDialog } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';
import { useAppStore } from '../../store';
import { JournalEntryForm } from './JournalEntryForm';
import { JournalList } from './JournalList';
import { balanceOf, linesToSend, voidQuestion } from './journalForm';
import { useJournalEntries, useJournalForm, useSuggestions } from './useJournal';
import './journal.css';

export function JournalPage() {
  const organization = useAppStore((s) => s.organization);
  const accounts = useAppStore((s) => s.accounts);
  const orgId = organization?.id;
  const [view, setView] = useState<'list' | 'create'>('list');
  const [page, setPage] = useState(1);
  const { entries, total, reloadAfterWrite } = useJournalEntries(orgId, page);
  const form = useJournalForm();
  const suggestions = useSuggestions(orgId, form.description);
  const [saving, runSave] = useBusy();
  const [, runVoid] = useBusy();

  const save = async () => {
    if (!organization || !balanceOf(form.rows).balanced || form.description === '') return;
    const input = { organization_id: organization.id, date: form.date, description: form.description, lines: linesToSend(form.rows) };
    await runSave(async () => {
      try {
        const result = await createJournalEntry(input);
        const warnings: string[] = Array.isArray(result?.warnings) ? result.warnings : [];
        if (warnings.length > 0) alert('⚠️ Peringatan:\n' + warnings.join('\n') + '\n\nJurnal tetap tersimpan.');
        form.reset();
        setView('list');
        await reloadAfterWrite();
      } catch (e) {
        alertFailure(e, 'Gagal menyimpan: ');
      }
    });
  };

  const voidEntry = (entry: JournalEntry) =>
    runVoid(async () => {
      // The backend says first what the void would also undo, or why it would be refused:
      // a refused void is never asked about.
      let alsoUndone: string[];
      try {
        const preview = await invoke('preview_void_journal_entry', { journalEntryId: entry.id });
        if (preview.refusal !== null) {
          alertFailure(preview.refusal);
          return;
        }
        alsoUndone = preview.also_undone;
      } catch (e) {
        alertFailure(e);
        return;
      }
      const yes = await confirmDialog(voidQuestion(entry, alsoUndone), { title: 'Batalkan Jurnal', kind: 'warning' });
      if (!yes) return;
      try {
        await invoke('delete_journal_entry', { journalEntryId: entry.id });
      } catch (e) {
        alertFailure(e);
        return;
      }
      await reloadAfterWrite();
    });

  if (view === 'create') {
    return (
      <JournalEntryForm
        form={form}
        accounts={accounts}
        suggestions={suggestions}
        saving={saving}
        onSave={() => void save()}
        onCancel={() => setView('list')}
      />
    );
  }
  return <JournalList entries={entries} total={total} page={page} onPage={setPage} onNew={() => setView('create')} onVoid={(e) => void voidEntry(e)} />;
}

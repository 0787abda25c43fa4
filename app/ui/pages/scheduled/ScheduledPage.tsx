// Page "Berulang": the organization's active recurring transactions, a form for monthly
// ones, deletion after a confirmation and posting of the due occurrences on demand. The data
// and the writes are the schedules hook's. Invariant: a refused command leaves the view, the
// form and the run message as they were.
import { useState } from 'react';
import './scheduled.css';
import { ScheduleForm } from './ScheduleForm';
import { ScheduleList } from './ScheduleList';
import { useScheduled } from './useScheduled';

export function ScheduledPage() {
  const s = useScheduled();
  const [view, setView] = useState<'list' | 'create'>('list');

  if (view === 'create') {
    return <ScheduleForm form={s.form} saving={s.saving} onCancel={() => setView('list')} onSave={() => void s.save(() => setView('list'))} />;
  }
  return (
    <ScheduleList
      items={s.items}
      pending={s.pending}
      runMessage={s.runMessage}
      onRun={() => void s.run()}
      onNew={() => setView('create')}
      onDelete={(item) => void s.remove(item)}
    />
  );
}

// Page "Biaya & Beban": the organization's expenses with their total and count, and the form
// that records one. Invariant: the two figures cover the whole loaded list (every page, no
// period filter), and the form keeps its values across a cancel.
import { useState } from 'react';
import './expenses.css';
import { ExpenseForm } from './ExpenseForm';
import { ExpenseList } from './ExpenseList';
import { useExpenses } from './useExpenses';

export function ExpensesPage() {
  const { expenses, pending, form, saving, save } = useExpenses();
  const [view, setView] = useState<'list' | 'create'>('list');
  const [page, setPage] = useState(1);

  if (view === 'create') {
    return <ExpenseForm form={form} saving={saving} onCancel={() => setView('list')} onSave={() => void save(() => setView('list'))} />;
  }
  return <ExpenseList expenses={expenses} pending={pending} page={page} onPageChange={setPage} onNew={() => setView('create')} />;
}

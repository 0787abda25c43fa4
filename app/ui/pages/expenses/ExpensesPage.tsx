// Page "Biaya & Beban": the organization's expenses a page at a time with their total and
// count, and the form that records one. Invariant: the two figures cover every expense of the
// organization (every page, no period filter), and the form keeps its values across a cancel.
import { useState } from 'react';
import './expenses.css';
import { ExpenseForm } from './ExpenseForm';
import { ExpenseList } from './ExpenseList';
import { useExpenses } from './useExpenses';

export function ExpensesPage() {
  const { expenses, totalCount, totalAmount, page, setPage, pending, form, saving, save } = useExpenses();
  const [view, setView] = useState<'list' | 'create'>('list');

  if (view === 'create') {
    return <ExpenseForm form={form} saving={saving} onCancel={() => setView('list')} onSave={() => void save(() => setView('list'))} />;
  }
  return (
    <ExpenseList
      expenses={expenses}
      totalCount={totalCount}
      totalAmount={totalAmount}
      pending={pending}
      page={page}
      onPageChange={setPage}
      onNew={() => setView('create')}
    />
  );
}

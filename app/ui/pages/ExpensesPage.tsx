// Page "Biaya": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function ExpensesPage() {
  return <NotAvailable title="Biaya" />;
}

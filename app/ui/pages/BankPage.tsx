// Page "Bank": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function BankPage() {
  return <NotAvailable title="Bank" />;
}

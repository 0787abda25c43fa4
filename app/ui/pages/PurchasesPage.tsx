// Page "Pembelian": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function PurchasesPage() {
  return <NotAvailable title="Pembelian" />;
}

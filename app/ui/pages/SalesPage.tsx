// Page "Penjualan": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function SalesPage() {
  return <NotAvailable title="Penjualan" />;
}

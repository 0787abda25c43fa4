// Page "Laporan": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function ReportsPage() {
  return <NotAvailable title="Laporan" />;
}

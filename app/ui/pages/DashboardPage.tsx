// Page "Dashboard": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function DashboardPage() {
  return <NotAvailable title="Dashboard" />;
}

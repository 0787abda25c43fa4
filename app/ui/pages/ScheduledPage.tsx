// Page "Berulang": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function ScheduledPage() {
  return <NotAvailable title="Berulang" />;
}

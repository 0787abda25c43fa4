// Page "Asisten": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function AdvisorPage() {
  return <NotAvailable title="Asisten" />;
}

// Page "Jurnal Umum": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function JournalPage() {
  return <NotAvailable title="Jurnal Umum" />;
}

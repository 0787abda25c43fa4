// Page "Tutup Buku": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function ClosingPage() {
  return <NotAvailable title="Tutup Buku" />;
}

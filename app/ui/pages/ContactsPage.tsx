// Page "Kontak": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function ContactsPage() {
  return <NotAvailable title="Kontak" />;
}

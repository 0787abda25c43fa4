// Page "Notifikasi": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function NotificationsPage() {
  return <NotAvailable title="Notifikasi" />;
}

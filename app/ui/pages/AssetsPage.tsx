// Page "Aset": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function AssetsPage() {
  return <NotAvailable title="Aset" />;
}

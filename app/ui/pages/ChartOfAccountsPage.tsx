// Page "Daftar Akun": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function ChartOfAccountsPage() {
  return <NotAvailable title="Daftar Akun" />;
}

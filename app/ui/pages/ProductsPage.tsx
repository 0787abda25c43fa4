// Page "Produk": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function ProductsPage() {
  return <NotAvailable title="Produk" />;
}

// Page "Scan Dokumen": not built yet; shows the shared placeholder until its feature lands.
import { NotAvailable } from '../shell/NotAvailable';

export function OcrPage() {
  return <NotAvailable title="Scan Dokumen" />;
}

// The scan's outcome as drawn: the warning card for a failed scan, or vendor, date, total
// and the item lines of a successful one. It holds no state and calls nothing.
import { ReceiptIcon, WarningIcon } from '@phosphor-icons/react';
import type { ReactNode } from 'react';
import type { OCRResult } from '../../aiClient';
import { formatMoney } from '../../format';
import './assistant.css';

/** "Rp " and the amount to the sen in Indonesian grouping; "-" when there is no value. */
export function ocrMoney(value: number | null | undefined): string {
  if (value === null || value === undefined) return '-';
  return formatMoney(value);
}

function Fact({ label, testId, mono, children }: { label: string; testId: string; mono?: boolean; children: ReactNode }) {
  return (
    <div>
      <div className="ocr-fact-label">{label}</div>
      <div className={mono ? 'ocr-fact-value mono' : 'ocr-fact-value'} data-testid={testId}>
        {children}
      </div>
    </div>
  );
}

function ItemTable({ items }: { items: NonNullable<OCRResult['items']> }) {
  return (
    <table className="data-table">
      <thead>
        <tr>
          <th>Item</th>
          <th className="ocr-figure">Qty</th>
          <th className="ocr-figure">Harga</th>
          <th className="ocr-figure">Jumlah</th>
        </tr>
      </thead>
      <tbody>
        {items.map((item, i) => (
          <tr key={i}>
            <td>{item.description}</td>
            <td className="ocr-figure">{item.quantity ?? '-'}</td>
            <td className="ocr-figure">{ocrMoney(item.unit_price)}</td>
            <td className="ocr-figure">{ocrMoney(item.amount)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function OcrResultCard({ result }: { result: OCRResult }) {
  if (!result.success) {
    return (
      <div className="card ocr-warning" role="alert">
        <WarningIcon size={16} /> {result.message || 'Tidak ada data yang bisa diekstrak.'}
      </div>
    );
  }
  const items = Array.isArray(result.items) ? result.items : [];
  return (
    <div className="card mt-md">
      <h3 className="card-title ocr-result-title">
        <ReceiptIcon size={18} /> Hasil Ekstraksi
      </h3>
      <div className="ocr-facts">
        <Fact label="Vendor" testId="ocr-vendor">
          {result.vendor ?? '-'}
        </Fact>
        <Fact label="Tanggal" testId="ocr-date" mono>
          {result.date ?? '-'}
        </Fact>
        <Fact label="Total" testId="ocr-total" mono>
          {ocrMoney(result.total)}
        </Fact>
      </div>
      {items.length > 0 && <ItemTable items={items} />}
      <p className="ocr-note">Periksa hasil sebelum mencatat. Ekstraksi otomatis bisa keliru — cocokkan dengan dokumen asli.</p>
    </div>
  );
}

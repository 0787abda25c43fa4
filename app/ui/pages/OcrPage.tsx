// Page "ocr": scans a photo of a receipt or invoice through the cloud assistant and shows
// vendor, date, total and item lines. Invariants: it only shows the extraction and never
// writes to the books; every failure ends in the warning card, never in a stuck button.
import { useState } from 'react';
import { CameraIcon, CloudArrowUpIcon, ReceiptIcon, WarningIcon } from '@phosphor-icons/react';
import { ocrDocument, ocrFailure, type OCRResult } from '../aiClient';
import { errorMessage, openFileDialog } from '../dialogs';
import { useAppStore } from '../store';

export const IMAGE_FILTER = { name: 'Gambar', extensions: ['jpg', 'jpeg', 'png', 'webp', 'gif'] };

/** "Rp " and the whole rupiah (halves up) in Indonesian grouping; "-" when there is no value. */
export function ocrMoney(value: number | null | undefined): string {
  if (value === null || value === undefined) return '-';
  return 'Rp ' + (Math.round(value) + 0).toLocaleString('id-ID');
}

/** The part of the path after its last "/", or the whole path when that part is empty. */
export function fileNameOf(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1);
  return name === '' ? path : name;
}

const label = { fontSize: 11, color: 'var(--color-neutral-500)' } as const;
const value = { fontSize: 15, fontWeight: 600 } as const;
const mono = { fontFamily: 'var(--font-mono)' } as const;
const right = { textAlign: 'right' as const, ...mono };

export function OcrPage() {
  const organization = useAppStore((s) => s.organization);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<OCRResult | null>(null);
  const [fileName, setFileName] = useState<string | null>(null);

  const choose = async () => {
    if (!organization) return;
    try {
      const path = await openFileDialog({ multiple: false, filters: [IMAGE_FILTER] });
      if (!path) return;
      setFileName(fileNameOf(path));
      setResult(null);
      setBusy(true);
      setResult(await ocrDocument(organization.id, path));
    } catch (e) {
      setResult(ocrFailure('Gagal: ' + errorMessage(e)));
    } finally {
      setBusy(false);
    }
  };

  const items = result?.success && Array.isArray(result.items) ? result.items : [];

  return (
    <div>
      <div className="page-header">
        <h1 style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <CameraIcon size={24} />
          Scan Dokumen (OCR)
        </h1>
        <p>Upload foto nota/faktur — AI membaca dan mengekstrak data otomatis</p>
      </div>

      <div className="card" style={{ display: 'flex', justifyContent: 'center' }}>
        <div
          style={{
            border: '2px dashed var(--color-neutral-300)',
            borderRadius: 'var(--radius-md)',
            maxWidth: 460,
            width: '100%',
            padding: 32,
            textAlign: 'center',
            display: 'flex',
            flexDirection: 'column',
            alignItems: 'center',
            gap: 12,
          }}
        >
          <CloudArrowUpIcon size={40} color="var(--color-primary)" />
          <p style={{ fontSize: 13, color: 'var(--color-neutral-500)' }}>
            Pilih foto nota, kwitansi, atau faktur (JPG/PNG). AI akan membaca tanggal, vendor, item, dan total.
          </p>
          <button type="button" className="btn-primary" style={{ gap: 6 }} disabled={busy} onClick={() => void choose()}>
            <CameraIcon size={16} /> {busy ? 'Memproses...' : 'Pilih Gambar'}
          </button>
          {fileName !== null && <span style={{ fontSize: 12, color: 'var(--color-neutral-400)' }}>{fileName}</span>}
        </div>
      </div>

      {result && !result.success && (
        <div
          className="card"
          role="alert"
          style={{
            background: 'var(--color-warning-light)',
            borderColor: 'var(--color-warning)',
            color: 'var(--color-warning)',
            fontSize: 13,
            display: 'flex',
            alignItems: 'center',
            gap: 6,
            marginTop: 'var(--space-md)',
          }}
        >
          <WarningIcon size={16} /> {result.message || 'Tidak ada data yang bisa diekstrak.'}
        </div>
      )}

      {result && result.success && (
        <div className="card" style={{ marginTop: 'var(--space-md)' }}>
          <h3 className="card-title" style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
            <ReceiptIcon size={18} /> Hasil Ekstraksi
          </h3>
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 16, marginBottom: 16 }}>
            <div>
              <div style={label}>Vendor</div>
              <div style={value} data-testid="ocr-vendor">
                {result.vendor ?? '-'}
              </div>
            </div>
            <div>
              <div style={label}>Tanggal</div>
              <div style={{ ...value, ...mono }} data-testid="ocr-date">
                {result.date ?? '-'}
              </div>
            </div>
            <div>
              <div style={label}>Total</div>
              <div style={{ ...value, ...mono }} data-testid="ocr-total">
                {ocrMoney(result.total)}
              </div>
            </div>
          </div>
          {items.length > 0 && (
            <table className="data-table" style={{ width: '100%' }}>
              <thead>
                <tr>
                  <th>Item</th>
                  <th style={right}>Qty</th>
                  <th style={right}>Harga</th>
                  <th style={right}>Jumlah</th>
                </tr>
              </thead>
              <tbody>
                {items.map((item, i) => (
                  <tr key={i}>
                    <td>{item.description}</td>
                    <td style={right}>{item.quantity ?? '-'}</td>
                    <td style={right}>{ocrMoney(item.unit_price)}</td>
                    <td style={right}>{ocrMoney(item.amount)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <p style={{ fontSize: 12, color: 'var(--color-neutral-400)', marginTop: 12 }}>
            Periksa hasil sebelum mencatat. Ekstraksi otomatis bisa keliru — cocokkan dengan dokumen asli.
          </p>
        </div>
      )}
    </div>
  );
}

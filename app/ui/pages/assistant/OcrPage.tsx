// Page "ocr": scans a photo of a receipt or invoice through the cloud assistant and shows
// vendor, date, total and item lines. Invariants: it only shows the extraction and never
// writes to the books; every failure ends in the warning card, never in a stuck button;
// one scan runs at a time.
import { useState } from 'react';
import { CameraIcon, CloudArrowUpIcon } from '@phosphor-icons/react';
import { ocrDocument, ocrFailure, type OCRResult } from '../../aiClient';
import { PageHeader } from '../../components/PageHeader';
import { errorMessage, openFileDialog } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';
import { useAppStore } from '../../store';
import { OcrResultCard } from './OcrResultCard';
import './assistant.css';

export const IMAGE_FILTER = { name: 'Gambar', extensions: ['jpg', 'jpeg', 'png', 'webp', 'gif'] };

/** The part of the path after its last "/", or the whole path when that part is empty. */
export function fileNameOf(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1);
  return name === '' ? path : name;
}

export function OcrPage() {
  const organization = useAppStore((s) => s.organization);
  const [busy, runScan] = useBusy();
  const [result, setResult] = useState<OCRResult | null>(null);
  const [fileName, setFileName] = useState<string | null>(null);

  const choose = async () => {
    if (!organization) return;
    try {
      const path = await openFileDialog({ multiple: false, filters: [IMAGE_FILTER] });
      if (!path) return;
      setFileName(fileNameOf(path));
      setResult(null);
      await runScan(async () => setResult(await ocrDocument(organization.id, path)));
    } catch (e) {
      setResult(ocrFailure('Gagal: ' + errorMessage(e)));
    }
  };

  return (
    <div>
      <PageHeader
        title={
          <span className="page-title-with-icon">
            <CameraIcon size={24} />
            Scan Dokumen (OCR)
          </span>
        }
        subtitle="Upload foto nota/faktur — AI membaca dan mengekstrak data otomatis"
      />

      <div className="card ocr-drop-card">
        <div className="ocr-drop">
          <CloudArrowUpIcon size={40} color="var(--color-primary)" />
          <p className="ocr-drop-hint">
            Pilih foto nota, kwitansi, atau faktur (JPG/PNG). AI akan membaca tanggal, vendor, item, dan total.
          </p>
          <button type="button" className="btn-primary ocr-choose" disabled={busy} onClick={() => void choose()}>
            <CameraIcon size={16} /> {busy ? 'Memproses...' : 'Pilih Gambar'}
          </button>
          {fileName !== null && <span className="small faint">{fileName}</span>}
        </div>
      </div>

      {result && <OcrResultCard result={result} />}
    </div>
  );
}

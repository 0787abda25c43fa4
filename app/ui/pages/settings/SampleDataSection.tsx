// Settings fold-out "Data Sampel (untuk demo/testing)": replaces the books of the organization
// on screen with one of the three scenarios shipped with the page, or removes the built-in
// sample company's rows.
// Invariant: each command runs only after a Yes in its confirmation (the import's names the
// organization whose books it replaces and the scenario), at most one runs at a
// time (both buttons are disabled while either runs), and every outcome ends as the
// card's message, never as a dialog.
import { useState } from 'react';
import { invoke } from '../../bridge';
import { confirmDialog, errorMessage } from '../../dialogs';
import { useBusy, useHandling } from '../../hooks/useBusy';
import { useAppStore } from '../../store';
import './settings.css';

export const sampleScenarios: { id: string; file: string }[] = [
  { id: 'toko-perdagangan', file: '/sample-data/toko-perdagangan.json' },
  { id: 'restoran-kuliner', file: '/sample-data/restoran-kuliner.json' },
  { id: 'jasa-konsultan', file: '/sample-data/jasa-konsultan.json' },
];

/** The option labels: icon, business name (the start of the file's meta name), kind, yearly revenue. */
export const scenarioLabels: Record<string, string> = {
  'toko-perdagangan': '🏪 Toko Sembako Berkah Jaya — Perdagangan (Rp 394 jt/thn)',
  'restoran-kuliner': '🍜 Rumah Makan Sari Rasa — Kuliner (Rp 333 jt/thn)',
  'jasa-konsultan': '💻 Nusa Digital Solusi — Jasa IT (Rp 409 jt/thn)',
};

/** The import's question: whose books go, and what replaces them. */
export const importConfirm = (organization: string, scenario: string) =>
  `Semua data transaksi organisasi "${organization}" (jurnal, faktur, tagihan, pembayaran, kontak, produk, aset tetap, ` +
  `rekening dan mutasi bank, tutup buku) akan DIHAPUS dan diganti dengan data sampel ${scenario}.\n\n` +
  'Organisasi ini beserta daftar akunnya, dan organisasi lain, tetap tersimpan.\n\nLanjutkan?';
const REMOVE_CONFIRM =
  'Data sampel (kontak, produk, jurnal, faktur, tagihan, bank yang dibuat seed) akan dihapus.\n\nData yang Anda buat sendiri tetap aman.\n\nLanjutkan?';

export function SampleDataSection() {
  const organization = useAppStore((s) => s.organization);
  const [selected, setSelected] = useState('');
  const [message, setMessage] = useState<string | null>(null);
  // One guard for both commands, so that neither can start while the other runs.
  const [busy, runBusy] = useBusy();
  const [running, setRunning] = useState<'import' | 'remove' | null>(null);
  // Each from its press until the question and whatever follows it are over, even a declined one.
  const [importHandling, runImportHandling] = useHandling();
  const [removeHandling, runRemoveHandling] = useHandling();

  /** Runs `work` under the guard with its message slot emptied; a failure becomes the message. */
  const run = (which: 'import' | 'remove', work: () => Promise<string>) =>
    runBusy(async () => {
      setRunning(which);
      setMessage(null);
      try {
        setMessage(await work());
      } catch (e) {
        setMessage('Gagal: ' + errorMessage(e));
      } finally {
        setRunning(null);
      }
    });

  const importScenario = async () => {
    const scenario = sampleScenarios.find((s) => s.id === selected);
    if (!scenario || !organization) return;
    const label = scenarioLabels[scenario.id] ?? scenario.id;
    const yes = await confirmDialog(importConfirm(organization.name, label), {
      title: 'Import Data Sampel',
      kind: 'warning',
    });
    if (!yes) return;
    await run('import', async () => {
      const response = await fetch(scenario.file);
      const text = await response.text();
      return invoke('import_sample_json', { organizationId: organization.id, jsonContent: text });
    });
  };

  const removeSamples = async () => {
    const yes = await confirmDialog(REMOVE_CONFIRM, { title: 'Hapus Data Sampel', kind: 'warning' });
    if (!yes) return;
    await run('remove', () => invoke('remove_sample_data'));
  };

  const importing = running === 'import';
  const removing = running === 'remove';
  return (
    <details data-testid="sample-data-section">
      <summary className="sample-data-summary">Data Sampel (untuk demo/testing)</summary>
      <div className="card sample-data-body">
        <p>Import data sampel 1 tahun penuh dari berbagai industri. Data lama akan dihapus dan diganti.</p>
        <select
          className="form-input sample-data-select"
          aria-label="Skenario data sampel"
          value={selected}
          onChange={(e) => setSelected(e.target.value)}
        >
          <option value="">— Pilih skenario —</option>
          {sampleScenarios.map((s) => (
            <option key={s.id} value={s.id}>
              {scenarioLabels[s.id] ?? s.id}
            </option>
          ))}
        </select>
        <div className="sample-data-actions">
          <button
            className="btn-primary"
            disabled={!selected || !organization || busy}
            aria-busy={importHandling || undefined}
            onClick={() => void runImportHandling(importScenario)}
          >
            {importing ? 'Mengimpor data...' : 'Import Data Sampel'}
          </button>
          <button
            className="btn-secondary settings-danger-button"
            disabled={busy}
            aria-busy={removeHandling || undefined}
            onClick={() => void runRemoveHandling(removeSamples)}
          >
            {removing ? 'Menghapus...' : 'Hapus Semua Data'}
          </button>
        </div>
        {message && (
          <p
            data-testid="sample-data-message"
            className="text-sm"
            style={{ color: message.startsWith('Gagal') ? 'var(--color-danger)' : 'var(--color-success, var(--color-secondary))' }}
          >
            {message}
          </p>
        )}
      </div>
    </details>
  );
}

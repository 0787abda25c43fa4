// Settings card "Zona Berbahaya": deletes the organization with all its data after a final
// warning. Invariant: the store's organization is cleared only after the backend has
// deleted it; a refused deletion leaves the organization loaded.
import { WarningIcon } from '@phosphor-icons/react';
import { invoke } from '../../bridge';
import { alertFailure, confirmDialog } from '../../dialogs';
import { useBusy, useHandling } from '../../hooks/useBusy';
import { useAppStore } from '../../store';
import './settings.css';

export function DangerZoneCard() {
  const [deleting, runDelete] = useBusy();
  // From the press until the question and whatever follows it are over, even a declined one.
  const [handling, runHandling] = useHandling();

  const remove = async () => {
    const organization = useAppStore.getState().organization;
    if (!organization) return;
    const yes = await confirmDialog(
      `PERINGATAN FINAL: Semua data organisasi "${organization.name}" akan dihapus permanen.\n\n` +
        'Anda harus mengulang onboarding dari awal.\n\nYakin ingin menghapus?',
      { title: 'Hapus Organisasi', kind: 'warning' },
    );
    if (!yes) return;
    await runDelete(async () => {
      try {
        await invoke('delete_organization', { organizationId: organization.id });
        useAppStore.getState().setOrganization(null);
      } catch (e) {
        alertFailure(e, 'Gagal menghapus: ');
      }
    });
  };

  return (
    <div className="card settings-danger-card">
      <div className="card-title settings-card-title settings-danger-title">
        <WarningIcon size={20} weight="duotone" />
        {' Zona Berbahaya'}
      </div>
      <p className="settings-danger-text">
        Hapus organisasi beserta SEMUA data (akun, kontak, produk, jurnal, faktur, tagihan, bank, laporan). Tindakan ini tidak bisa
        dibatalkan.
      </p>
      <button
        className="btn-secondary settings-danger-button"
        onClick={() => void runHandling(remove)}
        disabled={deleting}
        aria-busy={handling || undefined}
      >
        {deleting ? 'Menghapus...' : 'Hapus Organisasi'}
      </button>
    </div>
  );
}

// Settings card "Zona Berbahaya": deletes the organization with all its data after a final
// warning. Invariant: the store's organization is cleared only after the backend has
// deleted it; a refused deletion leaves the organization loaded.
import { useState } from 'react';
import { WarningIcon } from '@phosphor-icons/react';
import { invoke } from '../../bridge';
import { alertFailure, confirmDialog } from '../../dialogs';
import { useAppStore } from '../../store';

export function DangerZoneCard() {
  const [deleting, setDeleting] = useState(false);

  const remove = async () => {
    const organization = useAppStore.getState().organization;
    if (!organization) return;
    const yes = await confirmDialog(
      `PERINGATAN FINAL: Semua data organisasi "${organization.name}" akan dihapus permanen.\n\n` +
        'Anda harus mengulang onboarding dari awal.\n\nYakin ingin menghapus?',
      { title: 'Hapus Organisasi', kind: 'warning' },
    );
    if (!yes) return;
    setDeleting(true);
    try {
      await invoke('delete_organization', { organizationId: organization.id });
      useAppStore.getState().setOrganization(null);
    } catch (e) {
      alertFailure(e, 'Gagal menghapus: ');
    } finally {
      setDeleting(false);
    }
  };

  return (
    <div className="card" style={{ borderColor: 'var(--color-danger)' }}>
      <div className="card-title" style={{ color: 'var(--color-danger)', display: 'flex', alignItems: 'center' }}>
        <WarningIcon size={20} weight="duotone" />
        {' Zona Berbahaya'}
      </div>
      <p style={{ fontSize: 13, color: 'var(--color-neutral-500)', marginBottom: 'var(--space-md)' }}>
        Hapus organisasi beserta SEMUA data (akun, kontak, produk, jurnal, faktur, tagihan, bank, laporan). Tindakan ini tidak bisa
        dibatalkan.
      </p>
      <button
        className="btn-secondary"
        style={{ color: 'var(--color-danger)', borderColor: 'var(--color-danger)' }}
        onClick={() => void remove()}
        disabled={deleting}
      >
        {deleting ? 'Menghapus...' : 'Hapus Organisasi'}
      </button>
    </div>
  );
}

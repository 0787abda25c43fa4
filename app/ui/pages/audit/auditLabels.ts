// The activity page's words for the backend's action and record-type codes, each with the
// colour of its badge. Every record type the backend writes an audit row for has its word
// here, so a person never reads a code; an unknown code (from a newer backend) shows as
// itself (in neutral grey), never as a word of another code or of the object prototype.

export const auditActionLabels: Record<string, { label: string; color: string }> = {
  create: { label: 'Buat', color: 'var(--color-secondary)' },
  update: { label: 'Ubah', color: 'var(--color-primary)' },
  delete: { label: 'Hapus', color: 'var(--color-danger)' },
  void: { label: 'Batal', color: 'var(--color-warning)' },
  payment: { label: 'Bayar', color: 'var(--color-secondary)' },
};

export const auditEntityLabels: Record<string, string> = {
  journal: 'Jurnal',
  adjustment: 'Penyesuaian',
  invoice: 'Faktur',
  bill: 'Tagihan',
  contact: 'Kontak',
  product: 'Produk',
  expense: 'Biaya',
  fixed_asset: 'Aset Tetap',
  bank: 'Bank',
};

export function actionLabel(action: string): { label: string; color: string } {
  return Object.hasOwn(auditActionLabels, action) ? auditActionLabels[action] : { label: action, color: 'var(--color-neutral-500)' };
}

export function entityLabel(entityType: string): string {
  return Object.hasOwn(auditEntityLabels, entityType) ? auditEntityLabels[entityType] : entityType;
}

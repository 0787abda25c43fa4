// The edit and delete icon buttons at the end of a list row (contacts, products). The row
// decides what the buttons do and whether their clicks may reach the row itself.
import { PencilSimpleIcon, TrashIcon } from '@phosphor-icons/react';

export function RowActions({ onEdit, onDelete }: { onEdit: () => void; onDelete: () => void }) {
  return (
    <>
      <button type="button" className="btn-icon" title="Edit" onClick={onEdit}>
        <PencilSimpleIcon size={16} />
      </button>
      <button type="button" className="btn-icon" title="Hapus" onClick={onDelete}>
        <TrashIcon size={16} />
      </button>
    </>
  );
}

// The contacts table a page at a time, with what each still owes or is owed. Presentational:
// editing and deleting are the page's callbacks.
import { Pagination, pageSlice } from '../../components/Pagination';
import { RowActions } from '../../components/RowActions';
import { formatMoney } from '../../format';
import type { Contact } from '../../contract';

const PAGE_SIZE = 20;

const typeBadges: Record<string, { label: string; className: string }> = {
  customer: { label: 'Pelanggan', className: 'badge badge-revenue' },
  supplier: { label: 'Supplier', className: 'badge badge-expense' },
};
const bothBadge = { label: 'Keduanya', className: 'badge badge-asset' };

/** A money cell: the amount when above 0, else "-". */
export function owedText(amount: number): string {
  return amount > 0 ? formatMoney(amount) : '-';
}

export function ContactTable({
  contacts,
  page,
  onPageChange,
  onEdit,
  onDelete,
}: {
  contacts: Contact[];
  page: number;
  onPageChange: (page: number) => void;
  onEdit: (c: Contact) => void;
  onDelete: (c: Contact) => void;
}) {
  return (
    <div className="card">
      <table className="data-table">
        <thead>
          <tr>
            <th>Nama</th>
            <th>Tipe</th>
            <th>Telepon</th>
            <th className="text-right">Piutang</th>
            <th className="text-right">Utang</th>
            <th></th>
          </tr>
        </thead>
        <tbody>
          {pageSlice(contacts, page, PAGE_SIZE).map((c) => {
            const badge = typeBadges[c.contact_type] ?? bothBadge;
            return (
              <tr key={c.id}>
                <td className="contacts-name">{c.name}</td>
                <td>
                  <span className={badge.className}>{badge.label}</span>
                </td>
                <td className="muted">{c.phone || '-'}</td>
                <td className="cell-amount text-right mono text-sm">{owedText(c.outstanding_receivable)}</td>
                <td className="cell-amount text-right mono text-sm">{owedText(c.outstanding_payable)}</td>
                <td className="nowrap">
                  <RowActions onEdit={() => onEdit(c)} onDelete={() => onDelete(c)} />
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <Pagination currentPage={page} totalItems={contacts.length} pageSize={PAGE_SIZE} onPageChange={onPageChange} />
    </div>
  );
}

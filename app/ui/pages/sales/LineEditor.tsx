// The lines table of the invoice and bill forms. It edits lines through the page's state
// setter (functional updates only, so a late price lookup never overwrites a newer edit);
// what choosing a product does is the page's business, through `onProductChange`.
import type { Dispatch, SetStateAction } from 'react';
import { AmountInput } from '../../components/AmountInput';
import { formatAmount } from '../../format';
import { type FormLine, type ProductOption, blankLine, lineAmount } from './documents';

export interface LineEditorProps {
  lines: FormLine[];
  setLines: Dispatch<SetStateAction<FormLine[]>>;
  products: ProductOption[];
  onProductChange: (key: number, productId: string) => void;
  /** Column widths of the sales form; the purchases form leaves them to the table. */
  fixedWidths?: boolean;
}

export function updateLine(setLines: Dispatch<SetStateAction<FormLine[]>>, key: number, patch: Partial<FormLine>) {
  setLines((ls) => ls.map((l) => (l.key === key ? { ...l, ...patch } : l)));
}

export function LineEditor({ lines, setLines, products, onProductChange, fixedWidths }: LineEditorProps) {
  // Column width classes of the invoice form; none for the bill form.
  const w = (column: string) => (fixedWidths ? `doc-col-${column}` : undefined);
  const wRight = (column: string) => (fixedWidths ? `doc-col-${column} text-right` : 'text-right');
  return (
    <>
      <div className="table-scroll">
      <table className="data-table">
        <thead>
          <tr>
            <th className={w('product')}>Produk</th>
            <th className="cell-description">Deskripsi</th>
            <th className={wRight('qty')}>Qty</th>
            <th className={wRight('price')}>Harga (Rp)</th>
            <th className={wRight('amount')}>Jumlah</th>
            <th className={w('remove')}></th>
          </tr>
        </thead>
        <tbody>
          {lines.map((line, i) => (
            <tr key={line.key} data-testid="form-line">
              <td>
                <select
                  className="form-input"
                  aria-label={`Produk baris ${i + 1}`}
                  value={line.product_id}
                  onChange={(e) => onProductChange(line.key, e.target.value)}
                >
                  <option value="">— Tanpa produk —</option>
                  {products.map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.name}
                    </option>
                  ))}
                </select>
              </td>
              <td>
                <input
                  className="form-input"
                  aria-label={`Deskripsi baris ${i + 1}`}
                  placeholder="Deskripsi"
                  value={line.description}
                  onChange={(e) => updateLine(setLines, line.key, { description: e.target.value })}
                />
              </td>
              <td>
                <AmountInput
                  quantity
                  aria-label={`Qty baris ${i + 1}`}
                  value={line.quantity}
                  onChange={(quantity) => updateLine(setLines, line.key, { quantity })}
                />
              </td>
              <td>
                <AmountInput
                  aria-label={`Harga baris ${i + 1}`}
                  value={line.unit_price}
                  onChange={(unit_price) => updateLine(setLines, line.key, { unit_price })}
                />
              </td>
              <td className="cell-amount text-right mono text-sm" data-testid="line-amount">
                {formatAmount(lineAmount(line))}
              </td>
              <td>
                <button
                  type="button"
                  className="btn-icon"
                  aria-label={`Hapus baris ${i + 1}`}
                  disabled={lines.length <= 1}
                  onClick={() => setLines((ls) => ls.filter((l) => l.key !== line.key))}
                >
                  ✕
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      </div>
      <button
        type="button"
        className="btn-secondary mt-sm"
        onClick={() => setLines((ls) => [...ls, blankLine(newLineKey(ls))])}
      >
        + Tambah Baris
      </button>
    </>
  );
}

// Added lines take the current time in milliseconds as key; two additions within the same
// millisecond would share a key and confuse React's reconciliation, so bump past the last.
function newLineKey(lines: FormLine[]): number {
  const now = Date.now();
  return lines.some((l) => l.key >= now) ? Math.max(...lines.map((l) => l.key)) + 1 : now;
}

// The lines table of the invoice and bill forms. It edits lines through the page's state
// setter (functional updates only, so a late price lookup never overwrites a newer edit);
// what choosing a product does is the page's business, through `onProductChange`.
import type { Dispatch, SetStateAction } from 'react';
import { type FormLine, type ProductOption, blankLine, formatNumber, lineAmount, numberOf } from './documents';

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
  const w = (px: number) => (fixedWidths ? { width: px } : {});
  return (
    <>
      <div className="table-scroll">
      <table className="data-table">
        <thead>
          <tr>
            <th style={w(180)}>Produk</th>
            <th className="cell-description">Deskripsi</th>
            <th style={{ ...w(80), textAlign: 'right' }}>Qty</th>
            <th style={{ ...w(160), textAlign: 'right' }}>Harga (Rp)</th>
            <th style={{ ...w(130), textAlign: 'right' }}>Jumlah</th>
            <th style={w(40)}></th>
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
                <input
                  type="number"
                  min={1}
                  className="form-input amount-input"
                  aria-label={`Qty baris ${i + 1}`}
                  value={line.quantity}
                  onChange={(e) => updateLine(setLines, line.key, { quantity: numberOf(e.target.value) })}
                />
              </td>
              <td>
                <input
                  type="number"
                  className="form-input amount-input"
                  aria-label={`Harga baris ${i + 1}`}
                  value={line.unit_price === 0 ? '' : line.unit_price}
                  onChange={(e) => updateLine(setLines, line.key, { unit_price: numberOf(e.target.value) })}
                />
              </td>
              <td className="cell-amount" style={{ textAlign: 'right', fontFamily: 'var(--font-mono)', fontSize: 13 }} data-testid="line-amount">
                {formatNumber(lineAmount(line))}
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
        className="btn-secondary"
        style={{ marginTop: 'var(--space-sm)' }}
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

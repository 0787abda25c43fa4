// The product spreadsheet: the import template the page offers and the conversion of a
// chosen spreadsheet or CSV file into the comma-separated text the import command reads.
// Invariant: every sample row of the template goes back through the page's own import
// unchanged. The import finds columns by the header's names and reads numbers the
// Indonesian way ("1.500" is fifteen hundred, "1,5" one and a half), so a number cell is
// handed over in that writing, never in the spreadsheet's display format ("1,500").
import * as XLSX from '@e965/xlsx';

export const TEMPLATE_FILE_NAME = 'template_produk.xlsx';
export const TEMPLATE_SHEET_NAME = 'Produk';
export const TEMPLATE_HEADER = ['nama', 'sku', 'kategori', 'satuan', 'harga_beli', 'harga_jual', 'stok_awal'] as const;
export const TEMPLATE_COLUMN_WIDTHS = [35, 12, 12, 8, 12, 12, 10];

export type TemplateRow = [string, string, string, string, number, number, number];

export const TEMPLATE_SAMPLE_ROWS: TemplateRow[] = [
  ['Sepatu Lari Aero 2 Hitam Ukuran 42', 'SKU-001', 'Sepatu', 'pasang', 850000, 1200000, 25],
  ['Kaos Polo Katun Ukuran L', 'SKU-002', 'Pakaian', 'pcs', 150000, 350000, 100],
  ['Tas Ransel Gunung 30 Liter', 'SKU-003', 'Tas', 'pcs', 450000, 650000, 15],
];

/** The template workbook: one sheet "Produk" with the header and the sample rows. */
export function buildTemplateWorkbook(): XLSX.WorkBook {
  const sheet = XLSX.utils.aoa_to_sheet([[...TEMPLATE_HEADER], ...TEMPLATE_SAMPLE_ROWS]);
  sheet['!cols'] = TEMPLATE_COLUMN_WIDTHS.map((wch) => ({ wch }));
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, sheet, TEMPLATE_SHEET_NAME);
  return book;
}

/** Writes the template; the web view offers it as a download. */
export function downloadTemplate(): void {
  XLSX.writeFile(buildTemplateWorkbook(), TEMPLATE_FILE_NAME);
}

/** The first sheet of a spreadsheet or CSV file, as comma-separated text with line feeds. */
export function fileBytesToCsv(bytes: ArrayLike<number>): string {
  const book = XLSX.read(Uint8Array.from(bytes), { type: 'array' });
  const first = book.SheetNames[0];
  if (first === undefined) return '';
  const sheet = book.Sheets[first];
  for (const [address, cell] of Object.entries(sheet)) {
    if (address.startsWith('!') || (cell as XLSX.CellObject).t !== 'n') continue;
    const value = (cell as XLSX.CellObject).v as number;
    // The value itself, with a decimal comma and no grouping: 1500.5 goes as "1500,5".
    (cell as XLSX.CellObject).w = String(value).replace('.', ',');
  }
  return XLSX.utils.sheet_to_csv(sheet);
}

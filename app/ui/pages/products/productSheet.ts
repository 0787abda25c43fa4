// The product spreadsheet: the import template the page offers and the conversion of a
// chosen spreadsheet or CSV file into the comma-separated text the import command reads.
// Invariant: every sample row of the template goes back through the page's own import
// unchanged. The import splits a line at every comma (or at every semicolon when the line
// has one) whatever the quoting, so no sample text may hold a comma, semicolon or quote.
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
  return XLSX.utils.sheet_to_csv(book.Sheets[first]);
}

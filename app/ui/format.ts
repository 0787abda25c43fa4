// The page's one place for money, number and date texts in Indonesian notation, written and
// read back. Pages keep their own words around these; the notation itself (dots between
// thousands, a comma before decimals, "Rp " in front) is decided here only.
// Invariant: every formatter is pure and never prints "-0"; what a formatter writes for an
// amount, readAmount reads back as that amount.

// Money is whole sen, as the books hold it: every money text shows at most two decimals, and
// an amount the page computes (a quantity times a price) is rounded to the sen as the backend
// rounds it, half away from zero on the decimal values the user typed.

const grouped = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 3 });
const sen = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 2 });
const percent = new Intl.NumberFormat('id-ID', { minimumFractionDigits: 1, maximumFractionDigits: 1 });

function noNegativeZero(n: number): number {
  return n === 0 ? 0 : n;
}

// A finite number as its shortest decimal text ("1.005", "1e+21"): digits × 10^exponent.
function decimalOf(n: number): { digits: bigint; exponent: number } {
  const [mantissa, exponent = '0'] = String(Math.abs(n)).split('e');
  const [integer, fraction = ''] = mantissa.split('.');
  return { digits: BigInt(integer + fraction), exponent: Number(exponent) - fraction.length };
}

/** a × b in whole sen, on their decimal values, halves away from zero: 1 × 1.005 → 101, 3 × 0.335 → 101. */
export function productSen(a: number, b: number): number {
  if (!Number.isFinite(a) || !Number.isFinite(b)) return 0;
  const x = decimalOf(a);
  const y = decimalOf(b);
  const digits = x.digits * y.digits;
  const shift = x.exponent + y.exponent + 2;
  let out: bigint;
  if (shift >= 0) {
    out = digits * 10n ** BigInt(shift);
  } else {
    const scale = 10n ** BigInt(-shift);
    out = digits / scale;
    if ((digits % scale) * 2n >= scale) out += 1n;
  }
  const magnitude = Number(out);
  return (a < 0) !== (b < 0) && magnitude !== 0 ? -magnitude : magnitude;
}

/** An amount rounded to the sen, half away from zero on its decimal value: 1.005 → 1.01. */
export function roundMoney(n: number): number {
  return productSen(n, 1) / 100;
}

/** The sen of an amount (of one the page rounded, or one the books hold). */
export function senOf(n: number): number {
  return productSen(n, 1);
}

/** "1.234.567,5": dots between thousands, a comma before at most three decimals (quantities). */
export function formatNumber(n: number | null | undefined): string {
  return grouped.format(noNegativeZero(Number(n ?? 0)));
}

/** "1.234.567,5": a money amount without "Rp", rounded to the sen, at most two decimals. */
export function formatAmount(n: number | null | undefined): string {
  return sen.format(noNegativeZero(roundMoney(Number(n ?? 0))));
}

/** "Rp 1.234.567,5"; a negative amount reads "-Rp 1.000" (the sign before the currency). */
export function formatMoney(n: number | null | undefined): string {
  const sen = senOf(Number(n ?? 0));
  return (sen < 0 ? '-Rp ' : 'Rp ') + formatAmount(Math.abs(sen) / 100);
}

/** "115,2%": a percentage with one decimal, a decimal comma and the sign before it. */
export function formatPercent(n: number): string {
  // Rounded first, so a value that rounds to zero never reads "-0,0%".
  return percent.format(noNegativeZero(Math.round((Number(n) || 0) * 10) / 10)) + '%';
}

/** "-Rp 1.000" for a negative amount, "Rp 1.000" otherwise: as formatMoney. */
export function formatRupiah(n: number): string {
  return formatMoney(n);
}

/** "+Rp 1.500.000" for 0 and above, "-Rp 200.000" below. */
export function formatSignedMoney(n: number): string {
  return `${n >= 0 ? '+' : '-'}Rp ${formatAmount(Math.abs(n))}`;
}

const dateTime = new Intl.DateTimeFormat('id-ID', { day: '2-digit', month: 'short', year: 'numeric' });
const clock = new Intl.DateTimeFormat('id-ID', { hour: '2-digit', minute: '2-digit' });

/** "14 Des 2026 09.30" in local time; the text itself when it is not a time. */
export function formatDateTime(timestamp: string): string {
  const d = new Date(timestamp);
  if (Number.isNaN(d.getTime())) return timestamp;
  return `${dateTime.format(d)} ${clock.format(d)}`;
}

const calendarDate = new Intl.DateTimeFormat('id-ID', { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });

/** "1 Februari 2026" for "2026-02-01" (the calendar date as written); the text itself when it is not a date. */
export function formatDate(date: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const d = m ? new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]))) : null;
  return d && !Number.isNaN(d.getTime()) ? calendarDate.format(d) : date;
}

/** Today's UTC calendar date, year-month-day: the form the backend stores. */
export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** "14/12/2026, 09.30.00": the browser's own Indonesian date and time, in local time. */
export function formatLocalTimestamp(timestamp: string): string {
  return new Date(timestamp).toLocaleString('id-ID');
}

// ---- Reading what a user types ----
// A typed amount is read the way the page writes it: dots group thousands in threes, a comma
// comes before the decimals. "75.000" is seventy-five thousand, never 75; a text that could be
// read two ways ("1.5", "1.50.000") is refused in words rather than guessed.

export type Reading = { ok: true; value: number } | { ok: false; error: string };

export interface ReadOptions {
  /** Most decimals after the comma: 2 for money (sen), 3 for quantities (thousandths). */
  decimals?: number;
  /** Whether a leading minus is taken; otherwise it is refused. */
  negative?: boolean;
}

/** Money by default; quantities read with QUANTITY. */
export const MONEY: ReadOptions = { decimals: 2 };
export const QUANTITY: ReadOptions = { decimals: 3 };

const plainDigits = /^\d+$/;
const groupedDigits = /^\d{1,3}(\.\d{3})+$/;

/** What a typed amount is worth: "1.234.567,89" → 1234567.89, "" → 0; a text read no one way is refused. */
export function readAmount(text: string, options: ReadOptions = MONEY): Reading {
  const decimals = options.decimals ?? 2;
  let t = text.trim();
  const minus = t.startsWith('-');
  if (minus) t = t.slice(1).trim();
  t = t.replace(/^rp\.?\s*/i, '');
  if (t === '') return minus ? { ok: false, error: 'Tulis angkanya setelah tanda minus.' } : { ok: true, value: 0 };
  const [whole, fraction, ...rest] = t.split(',');
  if (rest.length > 0 || !/^[\d.]+$/.test(whole) || (fraction !== undefined && !plainDigits.test(fraction))) {
    return { ok: false, error: 'Hanya angka, titik pemisah ribuan dan koma desimal, contoh 1.500.000,50.' };
  }
  if (!plainDigits.test(whole) && !groupedDigits.test(whole)) {
    return { ok: false, error: 'Titik hanya memisahkan ribuan per tiga angka (1.500.000); desimal ditulis dengan koma (1,5).' };
  }
  if (fraction !== undefined && fraction.length > decimals) {
    return { ok: false, error: `Paling banyak ${decimals} angka di belakang koma.` };
  }
  if (minus && !options.negative) return { ok: false, error: 'Tidak boleh negatif.' };
  const digits = whole.replace(/\./g, '') + (fraction ?? '');
  if (digits.replace(/^0+/, '').length > 15) return { ok: false, error: 'Angka terlalu besar.' };
  const value = Number(`${whole.replace(/\./g, '')}.${fraction ?? ''}`);
  return { ok: true, value: minus && value !== 0 ? -value : value };
}

/** Whether every value a form holds was read: an unreadable field holds NaN until it is mended. */
export function allRead(...values: number[]): boolean {
  return values.every(Number.isFinite);
}

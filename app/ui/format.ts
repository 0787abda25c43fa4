// The page's one place for money, number and date texts in Indonesian notation. Pages keep
// their own words around these; the notation itself (dots between thousands, a comma before
// decimals, "Rp " in front) is decided here only.
// Invariant: every formatter is pure and never prints "-0".

const grouped = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 3 });
const whole = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 0 });

function noNegativeZero(n: number): number {
  return n === 0 ? 0 : n;
}

/** "1.234.567,5": dots between thousands, a comma before at most three decimals. */
export function formatNumber(n: number | null | undefined): string {
  return grouped.format(noNegativeZero(Number(n ?? 0)));
}

/** "Rp 1.234.567,5"; a negative amount reads "Rp -1.000". */
export function formatMoney(n: number | null | undefined): string {
  return 'Rp ' + formatNumber(n);
}

/** "Rp 208.333" for 208333.33 (halves away from zero as Math.round does for positives). */
export function formatWholeMoney(n: number | null | undefined): string {
  return 'Rp ' + whole.format(noNegativeZero(Math.round(Number(n ?? 0))));
}

/** "-Rp 1.000" for a negative amount, "Rp 1.000" otherwise: the sign goes before the currency. */
export function formatRupiah(n: number): string {
  return (n < 0 ? '-Rp ' : 'Rp ') + formatNumber(Math.abs(n));
}

/** "+Rp 1.500.000" for 0 and above, "-Rp 200.000" below. */
export function formatSignedMoney(n: number): string {
  return `${n >= 0 ? '+' : '-'}Rp ${formatNumber(Math.abs(n))}`;
}

const dateTime = new Intl.DateTimeFormat('id-ID', { day: '2-digit', month: 'short', year: 'numeric' });
const clock = new Intl.DateTimeFormat('id-ID', { hour: '2-digit', minute: '2-digit' });

/** "14 Des 2026 09.30" in local time; the text itself when it is not a time. */
export function formatDateTime(timestamp: string): string {
  const d = new Date(timestamp);
  if (Number.isNaN(d.getTime())) return timestamp;
  return `${dateTime.format(d)} ${clock.format(d)}`;
}

/** Today's UTC calendar date, year-month-day: the form the backend stores. */
export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** "14/12/2026, 09.30.00": the browser's own Indonesian date and time, in local time. */
export function formatLocalTimestamp(timestamp: string): string {
  return new Date(timestamp).toLocaleString('id-ID');
}

// Amounts typed as Indonesians write them, through the page's one reading and its one field.
import { describe, expect, test } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { MONEY, QUANTITY, formatMoney, readAmount } from '../format';
import { AmountInput } from '../components/AmountInput';

const DOTS = 'Titik hanya memisahkan ribuan per tiga angka (1.500.000); desimal ditulis dengan koma (1,5).';
const CHARS = 'Hanya angka, titik pemisah ribuan dan koma desimal, contoh 1.500.000,50.';

describe('reading a typed amount', () => {
  test.each([
    // typed, read as
    ['75.000', 75_000],
    ['75000', 75_000],
    ['1.234.567,89', 1_234_567 + 89 / 100],
    ['1500,5', 1500 + 5 / 10],
    ['1.500,50', 1500 + 50 / 100],
    ['0,05', 5 / 100],
    ['  Rp 2.000 ', 2000],
    ['Rp1.000.000', 1_000_000],
    ['', 0],
    ['   ', 0],
    ['007', 7],
    ['999.999.999.999,99', 999_999_999_999 + 99 / 100],
  ])('money %j is %d', (text, value) => {
    expect(readAmount(text, MONEY)).toEqual({ ok: true, value });
  });

  test.each([
    // typed, why it is refused
    ['1.5', DOTS], // a decimal point, or a thousand missing digits: read no one way
    ['1.50.000', DOTS],
    ['1500.000', DOTS],
    ['.500', DOTS],
    ['1.000.', DOTS],
    ['1,505', 'Paling banyak 2 angka di belakang koma.'],
    ['1,5,0', CHARS],
    ['12a3', CHARS],
    ['abc', CHARS],
    ['1 500', CHARS],
    ['1500,', CHARS],
    [',5', CHARS],
    ['-50', 'Tidak boleh negatif.'],
    ['-', 'Tulis angkanya setelah tanda minus.'],
    ['1.000.000.000.000.000', 'Angka terlalu besar.'],
  ])('money %j is refused', (text, error) => {
    expect(readAmount(text, MONEY)).toEqual({ ok: false, error });
  });

  test('quantities take three decimals, negatives only where asked', () => {
    expect(readAmount('0,5', QUANTITY)).toEqual({ ok: true, value: 0.5 });
    expect(readAmount('1,250', QUANTITY)).toEqual({ ok: true, value: 1.25 });
    expect(readAmount('1,2505', QUANTITY)).toEqual({ ok: false, error: 'Paling banyak 3 angka di belakang koma.' });
    expect(readAmount('-1.500,5', { ...MONEY, negative: true })).toEqual({ ok: true, value: -1500.5 });
    // What the page writes for an amount reads back as that amount.
    expect(readAmount(formatMoney(-1500.5), { ...MONEY, negative: true })).toEqual({ ok: true, value: -1500.5 });
    expect(readAmount('-0', { ...MONEY, negative: true })).toEqual({ ok: true, value: 0 });
  });
});

// A form holding one amount, with a button setting it from outside (as a chosen product's price does).
function Form({ quantity }: { quantity?: boolean }) {
  const [value, setValue] = useState(0);
  return (
    <>
      <AmountInput aria-label="Jumlah" quantity={quantity} value={value} onChange={setValue} />
      <output data-testid="held">{String(value)}</output>
      <button onClick={() => setValue(62000.5)}>isi</button>
      <button onClick={() => setValue(0)}>kosongkan</button>
    </>
  );
}

describe('the amount field', () => {
  const field = () => screen.getByLabelText('Jumlah') as HTMLInputElement;
  const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
  const held = () => screen.getByTestId('held').textContent;

  test('says what it will store, or why it cannot, and hands on NaN for a text it cannot read', () => {
    render(<Form />);
    expect(field().inputMode).toBe('decimal');
    type('75.000');
    expect([held(), screen.getByText('Dibaca Rp 75.000').tagName]).toEqual(['75000', 'DIV']);
    type('1.5');
    expect([held(), field().value, field().getAttribute('aria-invalid')]).toEqual(['NaN', '1.5', 'true']);
    expect(screen.getByRole('alert').textContent).toBe(DOTS);
    type('');
    expect([held(), screen.queryByRole('alert'), screen.queryByText(/^Dibaca/)]).toEqual(['0', null, null]);
  });

  test('a value set from outside is written as the page writes amounts; the typed text is kept otherwise', () => {
    render(<Form />);
    type('1500,50');
    expect(field().value).toBe('1500,50');
    fireEvent.click(screen.getByText('isi'));
    expect([field().value, held()]).toEqual(['62.000,5', '62000.5']);
    type('1.5');
    fireEvent.click(screen.getByText('kosongkan'));
    expect([field().value, held()]).toEqual(['', '0']);
  });

  test('a quantity reads thousandths and shows no currency', () => {
    render(<Form quantity />);
    type('0,125');
    expect([held(), screen.getByText(/^Dibaca/).textContent]).toEqual(['0.125', 'Dibaca 0,125']);
  });
});

test('a field opened again on a value left unreadable starts empty and hands on 0', () => {
  function Kept() {
    const [value, setValue] = useState(NaN);
    return (
      <>
        <AmountInput aria-label="Jumlah" value={value} onChange={setValue} />
        <output data-testid="held">{String(value)}</output>
      </>
    );
  }
  render(<Kept />);
  expect([(screen.getByLabelText('Jumlah') as HTMLInputElement).value, screen.getByTestId('held').textContent]).toEqual(['', '0']);
});

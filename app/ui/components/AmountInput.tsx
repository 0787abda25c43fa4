// The one field every amount and quantity is typed into. It keeps the text as typed, reads it
// as Indonesians write numbers (readAmount) and says under it what will be stored, or why the
// text cannot be read. Invariant: the value it hands on is what it shows under the field; a
// text that cannot be read is handed on as NaN, so no form can save it (see allRead).
import { useEffect, useId, useState } from 'react';
import { MONEY, QUANTITY, formatAmount, formatMoney, formatNumber, readAmount, type ReadOptions } from '../format';

export interface AmountInputProps {
  id?: string;
  'aria-label'?: string;
  /** The value the form holds; NaN while the typed text cannot be read. */
  value: number;
  onChange: (value: number) => void;
  /** A quantity (up to three decimals, shown without "Rp") instead of money. */
  quantity?: boolean;
  negative?: boolean;
  placeholder?: string;
  disabled?: boolean;
  className?: string;
}

function optionsOf(props: Pick<AmountInputProps, 'quantity' | 'negative'>): ReadOptions {
  return { ...(props.quantity ? QUANTITY : MONEY), negative: props.negative };
}

// How a value set from outside (a product's price filled in) is written in the field: as the
// page writes it, so it reads back as the same value.
function textOf(value: number, quantity: boolean | undefined): string {
  if (value === 0 || !Number.isFinite(value)) return '';
  return quantity ? formatNumber(value) : formatAmount(value);
}

function sameValue(a: number, b: number): boolean {
  return a === b || (Number.isNaN(a) && Number.isNaN(b));
}

export function AmountInput(props: AmountInputProps) {
  const { value, onChange, quantity } = props;
  const noteId = useId();
  const [text, setText] = useState(() => textOf(value, quantity));
  const reading = readAmount(text, optionsOf(props));
  const shown = reading.ok ? reading.value : NaN;

  // A value changed from outside (a price filled in, a form cleared) replaces the text in the
  // same render; one that came from this text keeps it as typed.
  const [seen, setSeen] = useState(value);
  if (!sameValue(seen, value)) {
    setSeen(value);
    if (!sameValue(shown, value)) setText(textOf(value, quantity));
  }

  // A form may still hold NaN from a field that was closed while unreadable (a form kept
  // across a cancel); this empty field reads 0 and says so, or the save would stay held.
  useEffect(() => {
    if (Number.isNaN(value) && text.trim() === '') onChange(0);
  }, [value, text, onChange]);

  return (
    <>
      <input
        id={props.id}
        aria-label={props['aria-label']}
        className={props.className ?? 'form-input amount-input'}
        inputMode="decimal"
        autoComplete="off"
        placeholder={props.placeholder}
        disabled={props.disabled}
        aria-invalid={!reading.ok}
        aria-describedby={text.trim() === '' ? undefined : noteId}
        value={text}
        onChange={(e) => {
          const t = e.target.value;
          setText(t);
          const r = readAmount(t, optionsOf(props));
          onChange(r.ok ? r.value : NaN);
        }}
      />
      {text.trim() !== '' && (
        <div id={noteId} className={reading.ok ? 'amount-reading' : 'amount-reading amount-refused'} role={reading.ok ? undefined : 'alert'}>
          {reading.ok ? `Dibaca ${quantity ? formatNumber(shown) : formatMoney(shown)}` : reading.error}
        </div>
      )}
    </>
  );
}

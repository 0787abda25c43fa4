// A number field of the closing page: an amount through the page's one amount field, a count
// of months as a plain number. Invariant: it shows nothing while its value is 0 and keeps the
// text as typed (a "1." being typed is not rewritten to "1") until the value is changed from
// outside.
import { useEffect, useState } from 'react';
import { AmountInput } from '../../components/AmountInput';

export function AmountField(props: { id?: string; aria?: string; value: number; min?: number; amount?: boolean; onChange: (n: number) => void }) {
  if (props.amount) return <AmountInput id={props.id} aria-label={props.aria} value={props.value} onChange={props.onChange} />;
  return <CountField {...props} />;
}

function CountField(props: { id?: string; aria?: string; value: number; min?: number; onChange: (n: number) => void }) {
  const [text, setText] = useState(props.value === 0 ? '' : String(props.value));
  useEffect(() => {
    setText((t) => ((Number(t) || 0) === props.value ? t : props.value === 0 ? '' : String(props.value)));
  }, [props.value]);
  return (
    <input
      id={props.id}
      aria-label={props.aria}
      type="number"
      min={props.min}
      className="form-input closing-life-input"
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        props.onChange(Number(e.target.value) || 0);
      }}
    />
  );
}

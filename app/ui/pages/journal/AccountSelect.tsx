// The journal's account picker: every account as "code — name", with an empty first choice.
import type { Account } from '../../contract';

export interface AccountSelectProps {
  accounts: Account[];
  value: string;
  onChange: (id: string) => void;
  'aria-label'?: string;
}

export function AccountSelect({ accounts, value, onChange, ...rest }: AccountSelectProps) {
  return (
    <select className="form-input" value={value} onChange={(e) => onChange(e.target.value)} aria-label={rest['aria-label']}>
      <option value="">— Pilih Akun —</option>
      {accounts.map((a) => (
        <option key={a.id} value={a.id}>
          {a.code} — {a.name}
        </option>
      ))}
    </select>
  );
}

// The new-account form: code, name and type. It holds what is typed; the page decides when
// it closes. Invariant: a refused save leaves what was typed in place.
import { accountTypes, typeLabels, type AccountType } from './accountTypes';

export interface AccountDraft {
  code: string;
  name: string;
  type: AccountType;
}

export const blankDraft: AccountDraft = { code: '', name: '', type: 'expense' };

interface Props {
  draft: AccountDraft;
  saving: boolean;
  onChange: (patch: Partial<AccountDraft>) => void;
  onCancel: () => void;
  onSave: () => void;
}

export function AccountForm({ draft, saving, onChange, onCancel, onSave }: Props) {
  return (
    <div className="card mb-md">
      <div className="card-title">Akun Baru</div>
      <div className="coa-form-grid">
        <div>
          <label className="form-label" htmlFor="coa-code">
            Kode Akun *
          </label>
          <input id="coa-code" className="form-input" placeholder="5-1006" value={draft.code} onChange={(e) => onChange({ code: e.target.value })} />
        </div>
        <div>
          <label className="form-label" htmlFor="coa-name">
            Nama Akun *
          </label>
          <input id="coa-name" className="form-input" placeholder="Beban Perawatan" value={draft.name} onChange={(e) => onChange({ name: e.target.value })} />
        </div>
        <div>
          <label className="form-label" htmlFor="coa-type">
            Tipe *
          </label>
          <select id="coa-type" className="form-input" value={draft.type} onChange={(e) => onChange({ type: e.target.value as AccountType })}>
            {accountTypes.map((t) => (
              <option key={t} value={t}>
                {typeLabels[t]}
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="row-end mt-md">
        <button data-escape className="btn-secondary" onClick={onCancel}>
          Batal
        </button>
        <button className="btn-primary" onClick={onSave} disabled={!draft.code || !draft.name || saving}>
          {saving ? 'Menyimpan...' : 'Simpan'}
        </button>
      </div>
    </div>
  );
}

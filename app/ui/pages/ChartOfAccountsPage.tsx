// Page "Daftar Akun": the organization's active accounts grouped by type in collapsible
// groups, and a small form to add an account. Invariant: the groups are always rebuilt from
// the store's account list (code order), never edited by hand; a refused save keeps the
// form open and filled.
import { useEffect, useMemo, useState } from 'react';
import { createAccount, type Account } from '../bridge';
import { alertFailure } from '../dialogs';
import { useAppStore } from '../store';

export const accountTypes = ['asset', 'liability', 'equity', 'revenue', 'expense'] as const;
export type AccountType = (typeof accountTypes)[number];

export const typeLabels: Record<AccountType, string> = {
  asset: 'Aset',
  liability: 'Liabilitas',
  equity: 'Ekuitas',
  revenue: 'Pendapatan',
  expense: 'Beban',
};

/** The accounts by type, each group in the order given; accounts of another type are left out. */
export function groupAccounts(accounts: Account[]): Record<AccountType, Account[]> {
  const groups: Record<AccountType, Account[]> = { asset: [], liability: [], equity: [], revenue: [], expense: [] };
  for (const a of accounts) {
    if (Object.hasOwn(groups, a.account_type)) groups[a.account_type as AccountType].push(a);
  }
  return groups;
}

export interface AccountGroupProps {
  type: AccountType;
  label: string;
  accounts: Account[];
}

export function AccountGroup({ type, label, accounts }: AccountGroupProps) {
  const [expanded, setExpanded] = useState(true);
  return (
    <>
      <tr className="coa-row" data-testid={`coa-group-${type}`} onClick={() => setExpanded(!expanded)}>
        <td>
          <span className="coa-toggle">{expanded ? '▼' : '▶'}</span>
          <strong className="coa-code">{type.toUpperCase()}</strong>
        </td>
        <td>
          <strong>{label}</strong>
        </td>
        <td>
          <span className={`badge badge-${type}`}>{label}</span>
        </td>
      </tr>
      {expanded &&
        accounts.map((a) => (
          <tr key={a.id} className="coa-row" data-testid={`coa-account-${type}`}>
            <td>
              <span className="coa-code" style={{ paddingLeft: 24 }}>
                {a.code}
              </span>
            </td>
            <td>{a.name}</td>
            <td>
              <span className={`badge badge-${a.account_type}`}>{a.account_type}</span>
            </td>
          </tr>
        ))}
    </>
  );
}

export function ChartOfAccountsPage() {
  const organization = useAppStore((s) => s.organization);
  const accounts = useAppStore((s) => s.accounts);
  const [showForm, setShowForm] = useState(false);
  const [code, setCode] = useState('');
  const [name, setName] = useState('');
  const [type, setType] = useState<AccountType>('expense');
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    void useAppStore.getState().refreshAccounts();
  }, []);

  const groups = useMemo(() => groupAccounts(accounts), [accounts]);

  const save = async () => {
    if (!organization || !code || !name) return;
    setSaving(true);
    try {
      await createAccount({ organization_id: organization.id, code, name, account_type: type });
      setCode('');
      setName('');
      setType('expense');
      setShowForm(false);
      await useAppStore.getState().refreshAccounts();
    } catch (e) {
      alertFailure(e);
    } finally {
      setSaving(false);
    }
  };

  return (
    <div>
      <div className="page-header" style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'flex-start' }}>
        <div>
          <h1>Daftar Akun</h1>
          <p>Struktur akun keuangan usaha Anda ({accounts.length} akun)</p>
        </div>
        <button className="btn-primary" onClick={() => setShowForm(true)}>
          + Tambah Akun
        </button>
      </div>

      {showForm && (
        <div className="card" style={{ marginBottom: 'var(--space-md)' }}>
          <div className="card-title">Akun Baru</div>
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 2fr 1fr', gap: 'var(--space-md)' }}>
            <div>
              <label className="form-label" htmlFor="coa-code">
                Kode Akun *
              </label>
              <input id="coa-code" className="form-input" placeholder="5-1006" value={code} onChange={(e) => setCode(e.target.value)} />
            </div>
            <div>
              <label className="form-label" htmlFor="coa-name">
                Nama Akun *
              </label>
              <input
                id="coa-name"
                className="form-input"
                placeholder="Beban Perawatan"
                value={name}
                onChange={(e) => setName(e.target.value)}
              />
            </div>
            <div>
              <label className="form-label" htmlFor="coa-type">
                Tipe *
              </label>
              <select id="coa-type" className="form-input" value={type} onChange={(e) => setType(e.target.value as AccountType)}>
                {accountTypes.map((t) => (
                  <option key={t} value={t}>
                    {typeLabels[t]}
                  </option>
                ))}
              </select>
            </div>
          </div>
          <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 'var(--space-sm)', marginTop: 'var(--space-md)' }}>
            <button data-escape className="btn-secondary" onClick={() => setShowForm(false)}>
              Batal
            </button>
            <button className="btn-primary" onClick={() => void save()} disabled={!code || !name || saving}>
              {saving ? 'Menyimpan...' : 'Simpan'}
            </button>
          </div>
        </div>
      )}

      {accounts.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">📋</div>
          <h3>Belum ada akun</h3>
          <p>Selesaikan onboarding untuk membuat daftar akun otomatis.</p>
        </div>
      ) : (
        <div className="card" style={{ padding: 0, overflow: 'hidden' }}>
          <table className="data-table coa-table">
            <thead>
              <tr>
                <th>Kode</th>
                <th>Nama Akun</th>
                <th>Tipe</th>
              </tr>
            </thead>
            <tbody>
              {accountTypes
                .filter((t) => groups[t].length > 0)
                .map((t) => (
                  <AccountGroup key={t} type={t} label={typeLabels[t]} accounts={groups[t]} />
                ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}

// Page "Daftar Akun": the organization's active accounts grouped by type in collapsible
// groups, and a small form to add an account. Invariant: the groups are always rebuilt from
// the store's account list (code order), never edited by hand; a refused save keeps the
// form open and filled, a cancelled one keeps what was typed for the next opening.
import { useMemo, useState } from 'react';
import { PageHeader } from '../../components/PageHeader';
import { formatNumber } from '../../format';
import { AccountForm, blankDraft, type AccountDraft } from './AccountForm';
import { AccountGroup } from './AccountGroup';
import { accountTypes, groupAccounts, typeLabels } from './accountTypes';
import { useAccounts } from './useAccounts';
import './accounts.css';

export function ChartOfAccountsPage() {
  const { accounts, saving, save } = useAccounts();
  const [showForm, setShowForm] = useState(false);
  const [draft, setDraft] = useState<AccountDraft>(blankDraft);
  const groups = useMemo(() => groupAccounts(accounts), [accounts]);

  const saved = () => {
    setDraft(blankDraft);
    setShowForm(false);
  };

  return (
    <div className="coa-page">
      <PageHeader
        title="Daftar Akun"
        subtitle={`Struktur akun keuangan usaha Anda (${formatNumber(accounts.length)} akun)`}
        actions={
          <button className="btn-primary" onClick={() => setShowForm(true)}>
            + Tambah Akun
          </button>
        }
      />

      {showForm && (
        <AccountForm
          draft={draft}
          saving={saving}
          onChange={(patch) => setDraft((d) => ({ ...d, ...patch }))}
          onCancel={() => setShowForm(false)}
          onSave={() => void save(draft, saved)}
        />
      )}

      {accounts.length === 0 ? (
        <div className="card empty-state">
          <div className="empty-state-icon">📋</div>
          <h3>Belum ada akun</h3>
          <p>Selesaikan onboarding untuk membuat daftar akun otomatis.</p>
        </div>
      ) : (
        <div className="card card-flush">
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

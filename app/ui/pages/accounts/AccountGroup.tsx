// One type's rows in the chart: a heading row that folds the group and its accounts under it.
// Invariant: a group starts open and folds on its own, whatever the other groups do.
import { useState } from 'react';
import type { Account } from '../../contract';
import { typeLabel, type AccountType } from './accountTypes';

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
              <span className="coa-code coa-indent">{a.code}</span>
            </td>
            <td>{a.name}</td>
            <td>
              <span className={`badge badge-${a.account_type}`}>{typeLabel(a.account_type)}</span>
            </td>
          </tr>
        ))}
    </>
  );
}

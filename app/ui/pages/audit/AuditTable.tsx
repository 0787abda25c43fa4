// The activity page's table of audit rows: time, action badge, record type and description.
// It draws what it is given; the labels come from the page's maps.
import type { AuditEntry } from '../../contract';
import { formatDateTime } from '../../format';
import { actionLabel, entityLabel } from './auditLabels';

// A colour token with "20" appended is not a colour; mix it instead so the badge keeps a
// faint background of its own colour in both themes.
function faint(color: string): string {
  return `color-mix(in srgb, ${color} ${Math.round((0x20 / 0xff) * 100)}%, transparent)`;
}

export function AuditTable({ rows }: { rows: AuditEntry[] }) {
  return (
    <div className="card card-flush">
      <table className="data-table">
        <thead>
          <tr>
            <th className="audit-col-time">Waktu</th>
            <th className="audit-col-action">Aksi</th>
            <th className="audit-col-type">Tipe</th>
            <th>Keterangan</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((entry) => {
            const action = actionLabel(entry.action);
            return (
              <tr key={entry.id}>
                <td className="small muted mono">{formatDateTime(entry.timestamp)}</td>
                <td>
                  <span className="audit-action" style={{ color: action.color, background: faint(action.color) }}>
                    {action.label}
                  </span>
                </td>
                <td className="audit-type">{entityLabel(entry.entity_type)}</td>
                <td className="text-sm">{entry.description}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

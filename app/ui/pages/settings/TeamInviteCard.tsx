// Settings card "Tim & Undangan": invites a partner by e-mail to the open organization in
// the cloud service. The card keeps no state: it reads its two fields when "Undang" is
// pressed, and every press sends its own request to the built-in service.
import { UsersThreeIcon } from '@phosphor-icons/react';
import { BUILTIN_CLOUD_URL, getToken } from '../../authClient';
import { alert } from '../../dialogs';
import { useAppStore } from '../../store';
import { cloudHeaders } from '../../syncClient';
import './settings.css';

export const SERVER_UNAVAILABLE = 'Server tidak tersedia. Fitur ini memerlukan koneksi internet.';

/** Sends the invitation and answers the text the user is shown, and whether it succeeded. */
export async function sendInvite(organizationId: string, email: string, role: string): Promise<{ ok: boolean; message: string }> {
  let res: Response;
  let answer: unknown;
  try {
    // The id is a path segment: an id from the cloud must not be able to change the path.
    res = await fetch(`${BUILTIN_CLOUD_URL}/org/${encodeURIComponent(organizationId)}/invite`, {
      method: 'POST',
      headers: cloudHeaders(getToken()),
      body: JSON.stringify({ email, role }),
    });
    answer = await res.json();
  } catch {
    return { ok: false, message: SERVER_UNAVAILABLE };
  }
  const body = (answer !== null && typeof answer === 'object' ? answer : {}) as { message?: unknown; error?: unknown };
  if (res.ok) return { ok: true, message: typeof body.message === 'string' && body.message ? body.message : 'Berhasil diundang!' };
  return { ok: false, message: typeof body.error === 'string' && body.error ? body.error : 'Gagal mengundang' };
}

export function TeamInviteCard() {
  const organization = useAppStore((s) => s.organization);

  const invite = async () => {
    const emailInput = document.getElementById('invite-email') as HTMLInputElement | null;
    const roleSelect = document.getElementById('invite-role') as HTMLSelectElement | null;
    const email = emailInput?.value ?? '';
    if (!email) return;
    const role = roleSelect?.value ?? 'accountant';
    const outcome = await sendInvite(organization?.id ?? 'default', email, role);
    alert(outcome.message);
    if (outcome.ok && emailInput) emailInput.value = '';
  };

  return (
    <div className="card" data-testid="team-invite-card">
      <div className="card-title settings-card-title settings-card-title-spaced">
        <UsersThreeIcon size={20} weight="duotone" color="var(--color-primary)" />
        {' Tim & Undangan'}
      </div>
      <p className="invite-intro">
        Undang akuntan atau partner untuk mengakses data organisasi Anda.
      </p>
      <div className="invite-row">
        <div className="invite-email">
          <label className="form-label" htmlFor="invite-email">
            Email
          </label>
          <input id="invite-email" type="email" className="form-input" placeholder="akuntan@kantor-akuntan.co.id" />
        </div>
        <div className="invite-role">
          <label className="form-label" htmlFor="invite-role">
            Role
          </label>
          <select id="invite-role" className="form-input" defaultValue="accountant">
            <option value="accountant">Akuntan</option>
            <option value="viewer">Viewer</option>
          </select>
        </div>
        <button className="btn-primary invite-button" onClick={() => void invite()}>
          Undang
        </button>
      </div>
    </div>
  );
}

// Settings card "Tim & Undangan": invites a partner by e-mail to the open organization in
// the cloud service. The card keeps no state: it reads its two fields when "Undang" is
// pressed, and every press sends its own request.
import { UsersThreeIcon } from '@phosphor-icons/react';
import { getToken } from '../../authClient';
import { callCloud, CloudError } from '../../cloudClient';
import { alert } from '../../dialogs';
import { useAppStore } from '../../store';
import './settings.css';

export const SERVER_UNAVAILABLE = 'Server tidak tersedia. Fitur ini memerlukan koneksi internet.';

/** Sends the invitation and answers the text the user is shown, and whether it succeeded. */
export async function sendInvite(organizationId: string, email: string, role: string): Promise<{ ok: boolean; message: string }> {
  const text = (value: unknown, fallback: string) => (typeof value === 'string' && value ? value : fallback);
  try {
    // The id is a path segment: an id from the cloud must not be able to change the path.
    const answer = (await callCloud(`/org/${encodeURIComponent(organizationId)}/invite`, { token: getToken(), body: { email, role } })) as { message?: unknown } | null;
    return { ok: true, message: text(answer?.message, 'Berhasil diundang!') };
  } catch (e) {
    // A refusal is worded by the cloud when it answered JSON; anything else means no service.
    if (!(e instanceof CloudError) || !e.refused || e.answer === undefined) return { ok: false, message: SERVER_UNAVAILABLE };
    const answer = e.answer as { error?: unknown } | null;
    return { ok: false, message: text(answer?.error, 'Gagal mengundang') };
  }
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

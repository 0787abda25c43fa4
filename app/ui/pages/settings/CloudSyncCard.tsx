// Settings card "Sinkronisasi Cloud": the state of the background sync as local storage
// holds it, a full push of every syncable row and a full pull of everything the cloud has.
// Invariant: neither action touches the sync queue, and a failure changes no stored time.
// While queued changes were lost and a full push is owed, the card says changes are
// waiting; a full push the cloud took whole settles it.
import { useState } from 'react';
import { CloudArrowUpIcon } from '@phosphor-icons/react';
import { invoke } from '../../bridge';
import { getToken } from '../../authClient';
import { confirmDialog, errorMessage } from '../../dialogs';
import { formatLocalTimestamp, formatNumber } from '../../format';
import { useBusy, useHandling } from '../../hooks/useBusy';
import { KEYS } from '../../storage';
import { useAppStore } from '../../store';
import { applyRemoteRecords, fullPushOwed, getSyncQueue, PULL_EVERYTHING_SINCE, pullChanges, pushRecords, settleFullPush } from '../../syncClient';
import { CardTitle } from './CardTitle';
import './settings.css';

export const FULL_PUSH_WAITING_TEXT = 'Ada perubahan yang menunggu sync: seluruh data akan dikirim pada sync berikutnya';

export const PULL_CONFIRM_TEXT =
  'Brivel akan menarik SELURUH data organisasi ini dari cloud dan menerapkannya ke perangkat ini.\n\n' +
  'Gunakan ini jika data di perangkat ini kosong padahal sudah ada di cloud (mis. perangkat baru atau setelah sinkronisasi antar perangkat).\n\n' +
  'Lanjutkan?';

function stored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Sends every syncable row of the organization; answers the card's message. */
export async function fullPush(organizationId: string): Promise<string> {
  try {
    const owed = fullPushOwed();
    const entities = await invoke('export_all_for_sync', { organizationId });
    if (!Array.isArray(entities) || entities.length === 0) return 'Tidak ada data untuk di-sync.';
    const deviceId = stored(KEYS.deviceId) || crypto.randomUUID();
    const answer = (await pushRecords(getToken(), organizationId, deviceId, entities)) as { accepted?: unknown; rejected?: unknown } | null;
    const accepted = answer?.accepted;
    const rejected = answer?.rejected;
    let message = `Berhasil sync ${typeof accepted === 'number' ? formatNumber(accepted) : (accepted ?? 0)} data ke cloud.`;
    if (typeof rejected === 'number' && rejected > 0) message += ` (${formatNumber(rejected)} gagal)`;
    if (owed !== null && typeof accepted === 'number' && accepted >= entities.length) settleFullPush(owed);
    localStorage.setItem(KEYS.lastSync, new Date().toISOString());
    return message;
  } catch (e) {
    return 'Gagal: ' + errorMessage(e);
  }
}

/** Fetches everything the cloud holds for the organization and applies it; answers the card's message. */
export async function fullPull(organizationId: string): Promise<string> {
  try {
    const { entities, serverTime } = await pullChanges(getToken(), organizationId, PULL_EVERYTHING_SINCE);
    if (entities.length === 0) return 'Tidak ada data di cloud untuk organisasi ini.';
    const result = await applyRemoteRecords(entities);
    if (serverTime !== null) localStorage.setItem(KEYS.lastPull, serverTime);
    const errors = Array.isArray(result.errors) ? result.errors : [];
    if (errors.length > 0) {
      console.error('[Pull] apply errors:', errors);
      return `Menarik ${formatNumber(entities.length)} data: ${formatNumber(result.applied)} berhasil, ${formatNumber(errors.length)} GAGAL. Error pertama: ${errors[0]}`;
    }
    return `Berhasil menarik ${formatNumber(entities.length)} data (diterapkan ${formatNumber(result.applied)}, dilewati ${formatNumber(result.skipped)}). Muat ulang halaman untuk melihat data.`;
  } catch (e) {
    return 'Gagal: ' + errorMessage(e);
  }
}

function Message({ text, testId }: { text: string; testId: string }) {
  const color = text.startsWith('Gagal') ? 'var(--color-danger)' : 'var(--color-secondary)';
  return (
    <span data-testid={testId} className="small" style={{ color }}>
      {text}
    </span>
  );
}

export function CloudSyncCard() {
  const organization = useAppStore((s) => s.organization);
  const [pushing, runPush] = useBusy();
  const [pushMessage, setPushMessage] = useState<string | null>(null);
  const [pulling, runPull] = useBusy();
  const [pullMessage, setPullMessage] = useState<string | null>(null);
  // From the press of a pull until its question and whatever follows it are over, even a declined one.
  const [handlingPull, runHandlingPull] = useHandling();

  // Read on every drawing, so the facts follow the background cycle and the two actions.
  const queueLength = getSyncQueue().length;
  const waiting = fullPushOwed() !== null;
  const lastSync = stored(KEYS.lastSync);
  const lastPull = stored(KEYS.lastPull);
  const organizationId = organization?.id ?? '';

  const push = async () => {
    await runPush(async () => {
      setPushMessage(null);
      setPushMessage(await fullPush(organizationId));
    });
  };

  const pull = async () => {
    const yes = await confirmDialog(PULL_CONFIRM_TEXT, { title: 'Tarik Data dari Cloud', kind: 'info' }).catch((e) => {
      console.error('Confirmation dialog failed:', e);
      return false;
    });
    if (!yes) return;
    await runPull(async () => {
      setPullMessage(null);
      setPullMessage(await fullPull(organizationId));
    });
  };

  return (
    <div className="card" data-testid="cloud-sync-card">
      <CardTitle icon={CloudArrowUpIcon}>{' Sinkronisasi Cloud'}</CardTitle>
      <div className="sync-status">
        <span className="sync-status-dot" />
        <span className="sync-status-label">Sync Aktif</span>
      </div>
      <div className="sync-facts">
        <div>{`Antrian: ${formatNumber(queueLength)} item menunggu push`}</div>
        {waiting && <div data-testid="sync-full-push-waiting">{FULL_PUSH_WAITING_TEXT}</div>}
        {lastSync && <div>{`Push terakhir: ${formatLocalTimestamp(lastSync)}`}</div>}
        {lastPull && <div>{`Pull terakhir: ${formatLocalTimestamp(lastPull)}`}</div>}
        {!lastSync && <div>Belum pernah sync — akan berjalan otomatis setiap 5 menit</div>}
      </div>
      <div className="sync-actions">
        <button className="btn-primary" disabled={pushing} onClick={() => void push()}>
          {pushing ? 'Sedang sync...' : 'Sync Ulang Semua Data'}
        </button>
        <button
          className="btn-secondary"
          disabled={pulling}
          aria-busy={handlingPull || undefined}
          title="Ambil ulang seluruh data organisasi ini dari cloud (untuk perangkat baru atau setelah data hilang)"
          onClick={() => void runHandlingPull(pull)}
        >
          {pulling ? 'Menarik data...' : 'Tarik Data dari Cloud'}
        </button>
        {pushMessage && <Message text={pushMessage} testId="sync-push-message" />}
        {pullMessage && <Message text={pullMessage} testId="sync-pull-message" />}
      </div>
    </div>
  );
}

// Settings card "Sinkronisasi Cloud": the state of the background sync as local storage
// holds it, a full push of every syncable row and a full pull of everything the cloud has,
// both a page at a time (see syncClient).
// Invariant: neither action touches the sync queue, and a failure changes no stored time.
// The card says one state: one status (syncing, the last attempt failed, never synced, or
// active) and one message, that of the last attempt, whichever action made it.
// While queued changes were lost and a full push is owed, the card says changes are
// waiting; a full push the cloud took whole settles it.
import { useEffect, useState } from 'react';
import { CloudArrowUpIcon } from '@phosphor-icons/react';
import { getToken } from '../../authClient';
import { confirmDialog, errorMessage } from '../../dialogs';
import { formatLocalTimestamp, formatNumber } from '../../format';
import { useBusy, useHandling } from '../../hooks/useBusy';
import { KEYS, readJson } from '../../storage';
import { useAppStore } from '../../store';
import { exportPagesFrom, fullPushOwed, getSyncQueue, PULL_EVERYTHING_SINCE, pullAllPages, pushRecords, settleFullPush, type ExportPage } from '../../syncClient';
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

/** Where a failed full push stopped: the next press goes on from its page, with its counts. */
interface FullPushPlace {
  organization_id: string;
  /** The owed full push's mark when the walk began (null: none was owed). */
  owed: string | null;
  /** The export cursor of the first page not yet taken (null: the first page). */
  cursor: string | null;
  requests: number;
  sent: number;
  accepted: number;
  rejected: number;
  whole: boolean;
}

function storedPlace(organizationId: string): FullPushPlace | null {
  const place = readJson<Partial<FullPushPlace>>(KEYS.fullPushPlace);
  if (!place || typeof place !== 'object' || place.organization_id !== organizationId) return null;
  const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);
  return {
    organization_id: organizationId,
    owed: typeof place.owed === 'string' ? place.owed : null,
    cursor: typeof place.cursor === 'string' ? place.cursor : null,
    requests: n(place.requests),
    sent: n(place.sent),
    accepted: n(place.accepted),
    rejected: n(place.rejected),
    whole: place.whole === true,
  };
}

function storePlace(place: FullPushPlace | null): void {
  try {
    if (place === null) localStorage.removeItem(KEYS.fullPushPlace);
    else localStorage.setItem(KEYS.fullPushPlace, JSON.stringify(place));
  } catch {
    // Storage that refuses it only costs the resumption: the next press starts again.
  }
}

function sentence(text: string): string {
  return /[.!?]$/.test(text) ? text : text + '.';
}

/**
 * Sends every syncable row of the organization, one export page per request; answers the
 * card's message. A failure names the request and the rows it carried, and keeps the place:
 * the pages before it stay sent, and the next press goes on from that request.
 */
export async function fullPush(organizationId: string): Promise<string> {
  const place = storedPlace(organizationId) ?? {
    organization_id: organizationId,
    owed: fullPushOwed(),
    cursor: null,
    requests: 0,
    sent: 0,
    accepted: 0,
    rejected: 0,
    whole: true,
  };
  const deviceId = stored(KEYS.deviceId) || crypto.randomUUID();
  const failed = (what: string, e: unknown) => {
    storePlace(place);
    return `Gagal: ${what}: ${sentence(errorMessage(e))} Sync Ulang Semua Data melanjutkan dari data ke-${formatNumber(place.sent + 1)}.`;
  };
  const pages = exportPagesFrom(organizationId, place.cursor);
  for (;;) {
    let step: IteratorResult<ExportPage>;
    try {
      step = await pages.next();
    } catch (e) {
      return failed(`membaca data ke-${formatNumber(place.sent + 1)} dari buku`, e);
    }
    if (step.done) break;
    const page = step.value;
    let answer: { accepted?: unknown; rejected?: unknown } | null;
    try {
      answer = (await pushRecords(getToken(), organizationId, deviceId, page.records)) as typeof answer;
    } catch (e) {
      return failed(`permintaan ke-${formatNumber(place.requests + 1)} (data ${formatNumber(place.sent + 1)}–${formatNumber(place.sent + page.records.length)}) tidak terkirim`, e);
    }
    const took = typeof answer?.accepted === 'number' ? answer.accepted : 0;
    place.requests += 1;
    place.sent += page.records.length;
    place.accepted += took;
    if (typeof answer?.rejected === 'number') place.rejected += answer.rejected;
    if (took < page.records.length) place.whole = false;
    place.cursor = page.next;
    if (page.next !== null) storePlace(place);
  }
  storePlace(null);
  if (place.sent === 0) return 'Tidak ada data untuk di-sync.';
  let message = `Berhasil sync ${formatNumber(place.accepted)} data ke cloud.`;
  if (place.rejected > 0) message += ` (${formatNumber(place.rejected)} gagal)`;
  if (place.owed !== null && place.whole) settleFullPush(place.owed);
  try {
    localStorage.setItem(KEYS.lastSync, new Date().toISOString());
  } catch {
    // The push is done; only the card's time of it is not kept.
  }
  return message;
}

/** Fetches everything the cloud holds for the organization, page by page, and applies it; answers the card's message. */
export async function fullPull(organizationId: string): Promise<string> {
  try {
    const { received, result, serverTime } = await pullAllPages(getToken(), organizationId, PULL_EVERYTHING_SINCE);
    if (received === 0) return 'Tidak ada data di cloud untuk organisasi ini.';
    if (serverTime !== null) localStorage.setItem(KEYS.lastPull, serverTime);
    const errors = result.errors;
    if (errors.length > 0) {
      console.error('[Pull] apply errors:', errors);
      return `Menarik ${formatNumber(received)} data: ${formatNumber(result.applied)} berhasil, ${formatNumber(errors.length)} GAGAL. Error pertama: ${errors[0]}`;
    }
    return `Berhasil menarik ${formatNumber(received)} data (diterapkan ${formatNumber(result.applied)}, dilewati ${formatNumber(result.skipped)}). Muat ulang halaman untuk melihat data.`;
  } catch (e) {
    return 'Gagal: ' + errorMessage(e);
  }
}

const failed = (text: string) => text.startsWith('Gagal');

/** The card's one status line: what is happening now, else how the last attempt went, else whether it ever synced. */
function status(busy: boolean, last: Attempt | null, everSynced: boolean): { label: string; tone: 'busy' | 'failed' | 'idle' | 'active' } {
  if (busy) return { label: 'Sedang sync...', tone: 'busy' };
  if (last && failed(last.text)) return { label: 'Sync terakhir gagal', tone: 'failed' };
  if (!everSynced) return { label: 'Belum pernah sync — akan berjalan otomatis setiap 5 menit', tone: 'idle' };
  return { label: 'Sync Aktif', tone: 'active' };
}

interface Attempt {
  action: 'push' | 'pull';
  text: string;
}

function Message({ text, testId }: { text: string; testId: string }) {
  const color = failed(text) ? 'var(--color-danger)' : 'var(--color-secondary)';
  return (
    <span data-testid={testId} className="small" style={{ color }}>
      {text}
    </span>
  );
}

export function CloudSyncCard() {
  const organization = useAppStore((s) => s.organization);
  const [pushing, runPush] = useBusy();
  const [pulling, runPull] = useBusy();
  // The last attempt of either action: a new one replaces it, so one message shows at a time.
  const [last, setLast] = useState<Attempt | null>(null);
  // From the press of a pull until its question and whatever follows it are over, even a declined one.
  const [handlingPull, runHandlingPull] = useHandling();

  // The background cycle writes the stored times without telling the card: drawn again every
  // few seconds, so its status and facts follow the cycle as well as the two actions.
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((n) => n + 1), 2000);
    return () => clearInterval(timer);
  }, []);

  // Read on every drawing, so the facts follow the background cycle and the two actions.
  const queueLength = getSyncQueue().length;
  const waiting = fullPushOwed() !== null;
  const lastSync = stored(KEYS.lastSync);
  const lastPull = stored(KEYS.lastPull);
  // Pulled records the backend keeps until a row they name arrives (a cloud may hand a row
  // after the rows naming it), as the last pull left them.
  const held = Number(stored(KEYS.syncWaiting) ?? 0) || 0;
  const organizationId = organization?.id ?? '';

  const push = async () => {
    await runPush(async () => {
      setLast(null);
      setLast({ action: 'push', text: await fullPush(organizationId) });
    });
  };

  const pull = async () => {
    const yes = await confirmDialog(PULL_CONFIRM_TEXT, { title: 'Tarik Data dari Cloud', kind: 'info' }).catch((e) => {
      console.error('Confirmation dialog failed:', e);
      return false;
    });
    if (!yes) return;
    await runPull(async () => {
      setLast(null);
      setLast({ action: 'pull', text: await fullPull(organizationId) });
    });
  };

  const state = status(pushing || pulling, last, lastSync !== null || lastPull !== null);

  return (
    <div className="card" data-testid="cloud-sync-card">
      <CardTitle icon={CloudArrowUpIcon}>{' Sinkronisasi Cloud'}</CardTitle>
      <div className={`sync-status sync-status-${state.tone}`} data-testid="sync-status">
        <span className="sync-status-dot" />
        <span className="sync-status-label">{state.label}</span>
      </div>
      <div className="sync-facts">
        <div>{`Antrian: ${formatNumber(queueLength)} item menunggu push`}</div>
        {waiting && <div data-testid="sync-full-push-waiting">{FULL_PUSH_WAITING_TEXT}</div>}
        {held > 0 && (
          <div data-testid="sync-records-waiting">{`${formatNumber(held)} data dari cloud menunggu data terkaitnya`}</div>
        )}
        {lastSync && <div>{`Push terakhir: ${formatLocalTimestamp(lastSync)}`}</div>}
        {lastPull && <div>{`Pull terakhir: ${formatLocalTimestamp(lastPull)}`}</div>}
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
        {last && <Message text={last.text} testId={`sync-${last.action}-message`} />}
      </div>
    </div>
  );
}

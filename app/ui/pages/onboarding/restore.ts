// The organization gate's restore: the local organization made under the cloud id, then
// every page of the cloud's records pulled and applied. Invariants: from the local
// organization's creation until the last page is applied, "brivel-restore" names the
// organization and where the pull stands, and while it does the application keeps the gate
// open instead of the books (a half-restored organization never opens as if whole); a
// failed restore keeps what arrived and goes on from its place when tried again; a finished
// one stores the pull mark, so the background sync asks only for what came later, and
// leaves the books counted, so the first report the user opens is as quick as any other.
import { invoke } from '../../bridge';
import { getToken } from '../../authClient';
import { CLOUD_UNREACHABLE, CloudError } from '../../cloudClient';
import { errorMessage } from '../../dialogs';
import { formatNumber, todayUtc } from '../../format';
import { KEYS, readJson } from '../../storage';
import { useAppStore } from '../../store';
import { PULL_EVERYTHING_SINCE, pullAllPages, type PullPlace } from '../../syncClient';
import type { CloudOrg } from '../../contract';

export interface UnfinishedRestore extends PullPlace {
  organization: CloudOrg;
}

function isText(value: unknown): value is string {
  return typeof value === 'string';
}

/** The restore not yet finished, or null. */
export function unfinishedRestore(): UnfinishedRestore | null {
  const stored = readJson<Partial<UnfinishedRestore>>(KEYS.restore);
  const org = stored?.organization;
  if (!stored || typeof stored !== 'object' || !org || typeof org !== 'object') return null;
  if (!isText(org.id) || !isText(org.name) || !isText(org.business_type)) return null;
  const cursor = isText(stored.cursor) ? stored.cursor : null;
  const serverTime = isText(stored.serverTime) ? stored.serverTime : null;
  return { organization: { id: org.id, name: org.name, business_type: org.business_type }, cursor, serverTime };
}

// Where the restore stands. Storage that refuses it only loses the resumption after a reload.
function remember(restore: UnfinishedRestore | null): void {
  try {
    if (restore === null) localStorage.removeItem(KEYS.restore);
    else localStorage.setItem(KEYS.restore, JSON.stringify(restore));
  } catch {
    console.error('[Restore] Local storage refused the restore place.');
  }
}

/** The gate's text for a failed restore. */
export function restoreFailure(e: unknown): string {
  if (e instanceof CloudError && e.refused) {
    // The cloud's own words say why (maintenance, a lapsed plan); the status alone does not.
    const said = e.words === null ? '' : ` — "${e.words}"`;
    return `Gagal: cloud menolak permintaan data (HTTP ${e.status})${said}. Data organisasi belum dipulihkan.`;
  }
  if (e instanceof CloudError) return 'Gagal: ' + CLOUD_UNREACHABLE;
  return 'Gagal: ' + errorMessage(e);
}

/**
 * Restores `org` from the cloud, or goes on with the unfinished restore of it. Resolves once
 * the store holds the organization; rejects with the failure, the place kept.
 */
export async function restoreFromCloud(org: CloudOrg, progress: (text: string) => void): Promise<void> {
  const earlier = unfinishedRestore();
  let place: PullPlace | undefined;
  if (earlier !== null && earlier.organization.id === org.id) {
    place = { cursor: earlier.cursor, serverTime: earlier.serverTime };
  } else {
    progress('Membuat organisasi lokal...');
    await invoke('create_organization', { input: { name: org.name, business_type: org.business_type, id: org.id } });
    place = { cursor: null, serverTime: null };
    remember({ organization: org, ...place });
  }
  // Into a file that holds little else, the ledger's report indexes wait until every batch
  // is in: made once from the rows, rather than rewritten by each batch.
  await invoke('begin_restore', { organizationId: org.id });
  progress('Mengunduh data dari cloud...');
  const { serverTime } = await pullAllPages(getToken(), org.id, PULL_EVERYTHING_SINCE, {
    from: place,
    checkpoint: (next) => remember({ organization: org, ...next }),
    progress: (received, applied) => progress(applied === 0 ? `Menerapkan ${formatNumber(received)} data...` : `Menerapkan ${formatNumber(received)} data... (${formatNumber(applied)} selesai)`),
  });
  // Applying marks every date it wrote for a recount of the ledger's day rows, which the
  // first report does before it reads; one report here does it while the user still waits
  // for the restore, instead of on the dashboard. Its failure only leaves that to the first
  // report.
  progress('Menghitung saldo...');
  await invoke('finish_restore', {});
  await invoke('generate_balance_sheet', { organizationId: org.id, asOfDate: todayUtc() }).catch((e: unknown) =>
    console.error('[Restore] The day rows were not counted:', e),
  );
  if (serverTime !== null) localStorage.setItem(KEYS.lastPull, serverTime);
  remember(null);
  progress('Selesai!');
  await useAppStore.getState().initialize();
}

/** Gives up the unfinished restore: its organization is removed, so new books start empty. */
export async function abandonRestore(): Promise<void> {
  const earlier = unfinishedRestore();
  if (earlier !== null) {
    await invoke('delete_organization', { organizationId: earlier.organization.id });
    // The report indexes it set aside serve the books that come next.
    await invoke('finish_restore', {});
  }
  remember(null);
}

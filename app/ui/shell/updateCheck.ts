// The mandatory update: once per page load, a newer version is announced, installed and
// the application restarted; the user cannot decline. Any failure is logged and forgotten.
import { alert } from '../dialogs';

let started = false;

export function updateNotice(version: string, notes: string | undefined): string {
  return `Update wajib: v${version}\n\n${notes || 'Versi baru Brivel tersedia.'}\n\nApp akan di-update sekarang.`;
}

export async function runUpdateCheck(): Promise<void> {
  try {
    const { check } = await import('./updaterApi');
    const update = await check();
    if (!update) return;
    alert(updateNotice(update.version, update.body));
    await update.downloadAndInstall();
    const { relaunch } = await import('./processApi');
    await relaunch();
  } catch (e) {
    console.log('Update check skipped:', e);
  }
}

/** Starts the check unless this page load has started it already. */
export function startUpdateCheckOnce(): void {
  if (started) return;
  started = true;
  void runUpdateCheck();
}

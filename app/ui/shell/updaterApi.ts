// The window shell's updater, loaded on demand by the update check.
import { invoke } from '../transport';

export interface Update {
  version: string;
  date?: string;
  body?: string;
  downloadAndInstall: () => Promise<void>;
}

export async function check(): Promise<Update | null> {
  const found = await invoke('shell:updater.check', {});
  if (!found) return null;
  return {
    version: found.version,
    date: found.date ?? undefined,
    body: found.body ?? undefined,
    downloadAndInstall: async () => {
      await invoke('shell:updater.download_and_install', {});
    },
  };
}

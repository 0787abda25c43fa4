// The window shell's process service, loaded only after an update has been installed.
import { invoke } from '../transport';

export async function relaunch(): Promise<void> {
  await invoke('shell:process.restart', {});
}

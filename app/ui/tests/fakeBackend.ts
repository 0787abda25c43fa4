// A stand-in for the window's script-message bridge: commands are answered by handlers
// the test supplies; a thrown text becomes the rejection, as the real window does it.
import { vi } from 'vitest';

export type Handler = (args: any) => unknown;

/** Types a fixture as the full record: a test names only the fields the code under test reads. */
export const seed = <T,>(fields: Partial<T>): T => fields as T;

export function installBackend(handlers: Record<string, Handler>) {
  const calls: { cmd: string; args: any }[] = [];
  const postMessage = vi.fn(async ({ cmd, args }: { cmd: string; args: any }) => {
    calls.push({ cmd, args });
    const h = handlers[cmd];
    if (!h) throw new Error(`Unknown command: ${cmd}`);
    try {
      return await h(args);
    } catch (e) {
      throw new Error(typeof e === 'string' ? e : (e as Error).message, { cause: e });
    }
  });
  (window as any).webkit = { messageHandlers: { brivel: { postMessage } } };
  return { calls, postMessage, names: () => calls.map((c) => c.cmd) };
}

// A stand-in for the window's script-message bridge: commands are answered by handlers
// the test supplies; a thrown text becomes the rejection, as the real window does it.
import { vi } from 'vitest';

export type Handler = (args: any) => unknown;

/** Types a fixture as the full record: a test names only the fields the code under test reads. */
export const seed = <T,>(fields: Partial<T>): T => fields as T;

// The document lists' page commands, when a test gives none, answer from the whole list the
// test gives for the plain list command: the page cut, searched and counted as the bridge does.
const pagedLists: Record<string, string> = { list_invoice_page: 'list_invoices', list_bill_page: 'list_bills' };

function pageOf(whole: Handler): Handler {
  return async (args) => {
    const all = ((await whole(args)) ?? []) as Record<string, unknown>[];
    const search = String(args?.search ?? '').trim().toLowerCase();
    const match = search
      ? all.filter((d) => [d.invoice_number, d.bill_number, d.contact_name].some((t) => String(t ?? '').toLowerCase().includes(search)))
      : all;
    const pageSize = args?.pageSize ?? 20;
    const page = Math.min(args?.page ?? 1, Math.max(1, Math.ceil(match.length / pageSize)));
    return { rows: match.slice((page - 1) * pageSize, page * pageSize), total_count: all.length, match_count: match.length, page, page_size: pageSize };
  };
}

export function installBackend(handlers: Record<string, Handler>) {
  const calls: { cmd: string; args: any }[] = [];
  const postMessage = vi.fn(async ({ cmd, args }: { cmd: string; args: any }) => {
    calls.push({ cmd, args });
    const whole = pagedLists[cmd] === undefined ? undefined : handlers[pagedLists[cmd]];
    const h = handlers[cmd] ?? (whole && pageOf(whole));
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

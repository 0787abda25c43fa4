// Native dialogs for every page: file open/save, message boxes, Yes/No confirmation and the
// page's `alert`. Invariant: the page never uses the browser's own blocking dialogs; every
// dialog goes through the window shell, the headless host's test-controlled answers, or —
// when the headless host says a person is at the browser — the page's own modal dialogs.
import { askPage, pickPagePath, showPageMessage } from './components/PageDialogs';
import type { ButtonSet, FileFilter, MessageArgs } from './contract';
import { invoke } from './transport';

/**
 * True when the page runs over the headless host outside test mode: the host has no
 * native dialogs, so the page shows its own (the host marks its document so).
 */
export function usesPageDialogs(): boolean {
  if (typeof document === 'undefined' || typeof window === 'undefined') return false;
  if (window.webkit?.messageHandlers?.brivel) return false;
  return document.querySelector('meta[name="brivel-headless-dialogs"]')?.getAttribute('content') === 'page';
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: FileFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: FileFilter[];
}

export type MessageKind = 'info' | 'warning' | 'error';

export type MessageButtons =
  | string
  | { ok: string; cancel: string }
  | { yes: string; no: string; cancel: string }
  | { ok: string }
  | Record<string, string>;

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  buttons?: MessageButtons;
}

export interface ConfirmOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  cancelLabel?: string;
}

export async function openFileDialog(options: OpenDialogOptions = {}): Promise<string | null> {
  if (usesPageDialogs())
    return pickPagePath({ mode: 'open', title: options.title, directory: options.directory, filters: options.filters });
  return invoke('shell:dialog.open', Object.freeze({ ...options }));
}

export async function saveFileDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  if (usesPageDialogs())
    return pickPagePath({ mode: 'save', title: options.title, defaultPath: options.defaultPath, filters: options.filters });
  return invoke('shell:dialog.save', Object.freeze({ ...options }));
}

/** The dialog service's form of a button set; undefined means its single default button. */
export function buttonSet(buttons: MessageButtons | undefined): ButtonSet | undefined {
  if (buttons === undefined || buttons === null) return undefined;
  if (typeof buttons === 'string') return buttons;
  const b = buttons as Record<string, string | undefined>;
  if (b.ok !== undefined && b.cancel !== undefined) return { OkCancelCustom: [b.ok, b.cancel] };
  if (b.yes !== undefined && b.no !== undefined && b.cancel !== undefined) return { YesNoCancelCustom: [b.yes, b.no, b.cancel] };
  if (b.ok !== undefined) return { OkCustom: b.ok };
  return undefined;
}

/**
 * Shows a message box and answers the label of the button pressed. Boxes with a choice go
 * to the shell's Yes/No question, whose "Yes"/"No" answer is mapped back to the labels of
 * a custom pair; a plain box returns at once with its default button "Ok".
 */
export async function messageDialog(message: string, options: MessageOptions = {}): Promise<string> {
  const buttons = buttonSet(options.buttons);
  const base: MessageArgs = { message };
  if (options.title !== undefined) base.title = options.title;
  if (options.kind !== undefined) base.kind = options.kind;
  if (buttons === undefined) {
    if (usesPageDialogs()) void showPageMessage(message, { title: options.title, kind: options.kind });
    else await invoke('shell:dialog.message', base);
    return 'Ok';
  }
  const answer = usesPageDialogs()
    ? (await askPage(message, { title: options.title, kind: options.kind, ...pageLabels(buttons) }))
      ? 'Yes'
      : 'No'
    : await invoke('shell:dialog.ask', { ...base, buttons });
  if (typeof buttons === 'string') return answer;
  if ('OkCancelCustom' in buttons) return answer === 'Yes' ? buttons.OkCancelCustom[0] : buttons.OkCancelCustom[1];
  if ('YesNoCancelCustom' in buttons) return answer === 'Yes' ? buttons.YesNoCancelCustom[0] : buttons.YesNoCancelCustom[1];
  return buttons.OkCustom;
}

function pageLabels(buttons: ButtonSet): { yesLabel?: string; noLabel?: string } {
  if (typeof buttons === 'string') return {};
  if ('OkCancelCustom' in buttons) return { yesLabel: buttons.OkCancelCustom[0], noLabel: buttons.OkCancelCustom[1] };
  if ('YesNoCancelCustom' in buttons) return { yesLabel: buttons.YesNoCancelCustom[0], noLabel: buttons.YesNoCancelCustom[1] };
  return { yesLabel: buttons.OkCustom };
}

/** Asks a Yes/No question; true exactly when the user pressed the OK (Yes) button. */
export async function confirmDialog(message: string, titleOrOptions?: string | ConfirmOptions): Promise<boolean> {
  const opts: ConfirmOptions = typeof titleOrOptions === 'string' ? { title: titleOrOptions } : (titleOrOptions ?? {});
  const okLabel = opts.okLabel || 'Yes';
  const custom = !!opts.okLabel || !!opts.cancelLabel;
  const buttons: MessageButtons = custom ? { ok: okLabel, cancel: opts.cancelLabel || 'No' } : 'YesNo';
  const answer = await messageDialog(message, { title: opts.title, kind: opts.kind, buttons });
  return answer === okLabel;
}

/** The page's `alert`: the native message box, returning at once without waiting for the user. */
export function alert(message: unknown): void {
  if (usesPageDialogs()) {
    void showPageMessage(String(message));
    return;
  }
  invoke('shell:dialog.message', { message: String(message) }).catch((e) => {
    console.error('Message dialog failed:', e, message);
  });
}

/** Reports a failed command the house way: a fixed prefix ("Gagal: " unless named) and the error text. */
export function alertFailure(error: unknown, prefix = 'Gagal: '): void {
  alert(prefix + errorMessage(error));
}

/** The text of a rejection: command errors are texts already; thrown Errors give their message. */
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}

// Keyboard shortcuts with Control or Command, and Escape. The shortcuts act whatever the window
// shows, and never while the user types in a form field. Escape closes one thing at a time, the
// topmost: the chat panel, else an open modal, else an open form; a page marks the button that
// closes its modal or form with `data-escape`, so Escape does exactly what that button does.
import { useAppStore } from '../store';

export const shortcutPages: Record<string, string> = {
  n: 'journal',
  N: 'journal',
  '1': 'dashboard',
  '2': 'sales',
  '3': 'purchases',
  '4': 'journal',
  '5': 'reports',
  '6': 'bank',
  '7': 'contacts',
  '8': 'products',
  '9': 'settings',
};

const FORM_FIELDS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);

export function handleShortcut(e: KeyboardEvent): void {
  if (!e.ctrlKey && !e.metaKey) return;
  const target = e.target as Element | null;
  if (target && FORM_FIELDS.has(target.tagName)) return;
  const store = useAppStore.getState();
  if (e.key === '/') {
    e.preventDefault();
    store.toggleAiChat();
    return;
  }
  if (Object.hasOwn(shortcutPages, e.key)) {
    e.preventDefault();
    store.navigate(shortcutPages[e.key]);
  }
}

/** The button Escape presses: the last marked one inside a modal, else the last marked one. */
export function escapeTarget(root: ParentNode): HTMLElement | null {
  const inModal = root.querySelectorAll<HTMLElement>('[role="dialog"] [data-escape]');
  if (inModal.length > 0) return inModal[inModal.length - 1];
  const marked = root.querySelectorAll<HTMLElement>('[data-escape]');
  return marked.length > 0 ? marked[marked.length - 1] : null;
}

export function handleEscape(e: KeyboardEvent): void {
  if (e.key !== 'Escape' || e.defaultPrevented || e.isComposing) return;
  const store = useAppStore.getState();
  if (store.aiChatOpen) {
    e.preventDefault();
    store.toggleAiChat();
    return;
  }
  const target = escapeTarget(document);
  if (target) {
    e.preventDefault();
    target.click();
  }
}

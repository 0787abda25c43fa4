// Keyboard shortcuts with Control or Command. They act whatever the window shows, and never
// while the user types in a form field.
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

// The page's single shared state and its actions. Invariants: every change is a shallow
// merge applied in one step; `loading` only ever goes from true to false; failures of the
// background loads go to the console and leave the rest of the state as it was.
import { create } from 'zustand';
import type { Account, Organization } from './contract';
import { getOrganization, listAccounts } from './bridge';
import { apiLogin, apiLogout, apiRegister, type UserRecord } from './authClient';
import { KEYS, readJson } from './storage';

export const PAGE_IDS = [
  'dashboard',
  'sales',
  'purchases',
  'contacts',
  'products',
  'expenses',
  'scheduled',
  'bank',
  'journal',
  'coa',
  'assets',
  'reports',
  'closing',
  'ocr',
  'audit',
  'notifications',
  'settings',
  'advisor',
  'onboarding',
] as const;

export type PageId = (typeof PAGE_IDS)[number];

export type ToastType = 'info' | 'success' | 'error' | string;

export interface Toast {
  id: string;
  message: string;
  type: ToastType;
}

export const TOAST_LIFETIME_MS = 4000;

export interface AppState {
  organization: Organization | null;
  accounts: Account[];
  loading: boolean;
  initialized: boolean;
  isOnline: boolean;
  toasts: Toast[];
  activePage: string;
  theme: string;
  aiChatOpen: boolean;
  user: UserRecord | null;

  initialize: () => Promise<void>;
  setOrganization: (organization: Organization | null) => void;
  refreshAccounts: () => Promise<void>;
  setOnline: (online: boolean) => void;
  addToast: (message: string, type?: ToastType) => void;
  removeToast: (id: string) => void;
  navigate: (page: string) => void;
  toggleTheme: () => void;
  toggleAiChat: () => void;
  login: (email: string, password: string) => Promise<void>;
  register: (name: string, email: string, password: string) => Promise<void>;
  logout: () => void;
}

function storedTheme(): string {
  try {
    return localStorage.getItem(KEYS.theme) || 'light';
  } catch {
    return 'light';
  }
}

function storedUser(): UserRecord | null {
  const user = readJson<unknown>(KEYS.user);
  return user !== null && typeof user === 'object' && !Array.isArray(user) ? (user as UserRecord) : null;
}

/** The state a freshly loaded page starts from (also used by tests to start over). */
export function initialState() {
  return {
    organization: null,
    accounts: [],
    loading: true,
    initialized: false,
    isOnline: typeof navigator !== 'undefined' ? navigator.onLine : true,
    toasts: [],
    activePage: 'dashboard',
    theme: storedTheme(),
    aiChatOpen: false,
    user: storedUser(),
  } satisfies Partial<AppState>;
}

export const useAppStore = create<AppState>()((set, get) => ({
  ...initialState(),

  initialize: async () => {
    try {
      const organization = await getOrganization();
      if (organization) {
        const accounts = await listAccounts(organization.id);
        set({ organization, accounts, loading: false, initialized: true });
      } else {
        set({ organization: null, accounts: [], loading: false, initialized: true });
      }
    } catch (e) {
      console.error('Failed to initialize:', e);
      set({ loading: false, initialized: true });
    }
  },

  setOrganization: (organization) => set({ organization }),

  refreshAccounts: async () => {
    const { organization } = get();
    if (!organization) return;
    try {
      const accounts = await listAccounts(organization.id);
      set({ accounts });
    } catch (e) {
      console.error('Failed to refresh accounts:', e);
    }
  },

  setOnline: (isOnline) => set({ isOnline }),

  addToast: (message, type = 'info') => {
    const id = String(Date.now());
    set((s) => ({ toasts: [...s.toasts, { id, message, type }] }));
    setTimeout(() => {
      set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
    }, TOAST_LIFETIME_MS);
  },

  removeToast: (id) => set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) })),

  navigate: (activePage) => set({ activePage }),

  toggleTheme: () => {
    const theme = get().theme === 'light' ? 'dark' : 'light';
    localStorage.setItem(KEYS.theme, theme);
    document.documentElement.setAttribute('data-theme', theme);
    set({ theme });
  },

  toggleAiChat: () => set((s) => ({ aiChatOpen: !s.aiChatOpen })),

  login: async (email, password) => {
    const result = await apiLogin(email, password);
    set({ user: result.user });
  },

  register: async (name, email, password) => {
    const result = await apiRegister(name, email, password);
    set({ user: result.user });
  },

  logout: () => {
    apiLogout();
    set({ user: null });
  },
}));

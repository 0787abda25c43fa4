// The shell's left column: brand, navigation sections, settings, version, credit and the
// shortcut hint. It keeps no state of its own; the current item follows the page id it is
// given. Invariant: every item has an accessible name, and while the narrow-window rule hides
// the labels (collapsed) every item also has a hover title.
import { useSyncExternalStore, type KeyboardEvent } from 'react';
import {
  BankIcon,
  BellIcon,
  BookOpenIcon,
  BuildingsIcon,
  CameraIcon,
  ChartBarIcon,
  ChartLineIcon,
  ClockCounterClockwiseIcon,
  GearIcon,
  InvoiceIcon,
  ListChecksIcon,
  LockKeyIcon,
  PackageIcon,
  ReceiptIcon,
  ShoppingCartIcon,
  UsersThreeIcon,
  type Icon,
} from '@phosphor-icons/react';
import { open } from '../transport';
import { useAppStore } from '../store';
import { APP_VERSION, MAKER_URL } from '../appInfo';
import { BrandMark } from './Logo';
import { shortcutPages } from './shortcuts';
import './shell.css';

export interface SidebarItem {
  id: string;
  icon: Icon;
  label: string;
  tooltip?: string;
}

export interface SidebarSection {
  heading?: string;
  items: SidebarItem[];
}

export const sidebarSections: SidebarSection[] = [
  { items: [{ id: 'dashboard', icon: ChartBarIcon, label: 'Dashboard' }] },
  {
    heading: 'TRANSAKSI',
    items: [
      { id: 'sales', icon: InvoiceIcon, label: 'Penjualan' },
      { id: 'purchases', icon: ShoppingCartIcon, label: 'Pembelian' },
      { id: 'contacts', icon: UsersThreeIcon, label: 'Kontak' },
      { id: 'products', icon: PackageIcon, label: 'Produk' },
      { id: 'expenses', icon: ReceiptIcon, label: 'Biaya' },
      { id: 'scheduled', icon: ClockCounterClockwiseIcon, label: 'Berulang' },
      { id: 'bank', icon: BankIcon, label: 'Bank' },
    ],
  },
  {
    heading: 'AKUNTANSI',
    items: [
      { id: 'journal', icon: BookOpenIcon, label: 'Jurnal Umum', tooltip: 'Catatan semua transaksi' },
      { id: 'coa', icon: ListChecksIcon, label: 'Daftar Akun' },
      { id: 'assets', icon: BuildingsIcon, label: 'Aset', tooltip: 'Aset tetap & sewa dibayar dimuka' },
      { id: 'reports', icon: ChartLineIcon, label: 'Laporan' },
      { id: 'closing', icon: LockKeyIcon, label: 'Tutup Buku' },
    ],
  },
  {
    heading: 'LAINNYA',
    items: [
      { id: 'ocr', icon: CameraIcon, label: 'Scan Dokumen' },
      { id: 'audit', icon: ClockCounterClockwiseIcon, label: 'Aktivitas' },
      { id: 'notifications', icon: BellIcon, label: 'Notifikasi' },
    ],
  },
];

export const settingsItem: SidebarItem = { id: 'settings', icon: GearIcon, label: 'Pengaturan' };

const allItems = [...sidebarSections.flatMap((s) => s.items), settingsItem];
const labelOf = (id: string) => allItems.find((i) => i.id === id)?.label ?? id;

/** The shortcut keys, each with what it opens: the digits in order, then N and /. */
export function shortcutList(platform: string): { keys: string; action: string }[] {
  const p = platform.includes('Mac') ? '⌘' : 'Ctrl+';
  const digits = Object.keys(shortcutPages).filter((k) => /^[0-9]$/.test(k)).sort();
  return [
    ...digits.map((k) => ({ keys: p + k, action: labelOf(shortcutPages[k]) })),
    { keys: p + 'N', action: labelOf(shortcutPages.n) },
    { keys: p + '/', action: 'Asisten AI' },
  ];
}

export function shortcutHint(platform: string): string {
  return shortcutList(platform)
    .map((s) => `${s.keys} ${s.action}`)
    .join(' · ');
}

// The narrow-window rule of the style sheet: below this width only the icons show.
const COLLAPSED_QUERY = '(max-width: 1023px)';

function subscribeCollapsed(onChange: () => void): () => void {
  if (typeof window.matchMedia !== 'function') return () => {};
  const query = window.matchMedia(COLLAPSED_QUERY);
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}

function isCollapsed(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(COLLAPSED_QUERY).matches;
}

/** The item's hover title: its tooltip; collapsed, the label first, since the label is hidden. */
export function itemTitle(item: SidebarItem, collapsed: boolean): string | undefined {
  if (!collapsed) return item.tooltip;
  return item.tooltip ? `${item.label} — ${item.tooltip}` : item.label;
}

function NavItem({
  item,
  current,
  collapsed,
  onNavigate,
}: {
  item: SidebarItem;
  current: boolean;
  collapsed: boolean;
  onNavigate: (id: string) => void;
}) {
  const IconComponent = item.icon;
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter') onNavigate(item.id);
  };
  return (
    <div
      className={current ? 'nav-item active' : 'nav-item'}
      role="button"
      tabIndex={0}
      title={itemTitle(item, collapsed)}
      aria-label={item.label}
      aria-current={current ? 'page' : undefined}
      data-page={item.id}
      onClick={() => onNavigate(item.id)}
      onKeyDown={onKeyDown}
    >
      <IconComponent size={20} className="nav-item-icon" weight={current ? 'fill' : 'regular'} />
      <span>{item.label}</span>
    </div>
  );
}

export function Sidebar(props: { activePage?: string; onNavigate?: (id: string) => void }) {
  const store = useAppStore();
  const activePage = props.activePage ?? store.activePage;
  const onNavigate = props.onNavigate ?? store.navigate;
  const platform = typeof navigator !== 'undefined' ? navigator.platform : '';
  const collapsed = useSyncExternalStore(subscribeCollapsed, isCollapsed);

  const openMaker = () => {
    open(MAKER_URL).catch((e) => console.error('Failed to open URL:', e));
  };

  return (
    <aside className="sidebar">
      <div className="sidebar-brand">
        <BrandMark size={28} alt="Brivel" className="sidebar-brand-mark" />
        <h1 className="sidebar-brand-name">BRIVEL</h1>
      </div>
      <nav className="sidebar-nav">
        {sidebarSections.map((section, i) => (
          <div className="sidebar-section" key={section.heading ?? `section-${i}`}>
            {section.heading && (
              <div className="sidebar-heading">{section.heading}</div>
            )}
            {section.items.map((item) => (
              <NavItem key={item.id} item={item} current={item.id === activePage} collapsed={collapsed} onNavigate={onNavigate} />
            ))}
          </div>
        ))}
      </nav>
      <div className="grow" />
      <div className="sidebar-section">
        <NavItem item={settingsItem} current={settingsItem.id === activePage} collapsed={collapsed} onNavigate={onNavigate} />
        <div className="sidebar-version">
          v{APP_VERSION}
        </div>
        <div className="sidebar-credit">
          <span className="sidebar-credit-link" onClick={openMaker}>
            A product by Tosquill × Harnopy
          </span>
        </div>
        <ul className="sidebar-shortcuts" title="Keyboard Shortcuts" aria-label="Keyboard Shortcuts">
          {shortcutList(platform).map((s) => (
            <li key={s.keys}>{`${s.keys} ${s.action}`}</li>
          ))}
        </ul>
      </div>
    </aside>
  );
}

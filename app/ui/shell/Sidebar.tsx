// The shell's left column: brand, navigation sections, settings, version, credit and the
// shortcut hint. It keeps no state; the current item follows the page id it is given.
import type { KeyboardEvent } from 'react';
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
import { APP_VERSION, MAKER_URL } from './constants';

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

export function shortcutHint(platform: string): string {
  const p = platform.includes('Mac') ? '⌘' : 'Ctrl+';
  return `${p}N Jurnal · ${p}/ AI · ${p}1-9 Nav`;
}

function NavItem({ item, current, onNavigate }: { item: SidebarItem; current: boolean; onNavigate: (id: string) => void }) {
  const IconComponent = item.icon;
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter') onNavigate(item.id);
  };
  return (
    <div
      className={current ? 'nav-item active' : 'nav-item'}
      role="button"
      tabIndex={0}
      title={item.tooltip}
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

  const openMaker = () => {
    open(MAKER_URL).catch((e) => console.error('Failed to open URL:', e));
  };

  return (
    <aside className="sidebar">
      <div className="sidebar-brand">
        <img src="/icons/icon.png" width={28} height={28} style={{ borderRadius: 6 }} alt="Brivel" />
        <h1 style={{ color: 'var(--color-primary)', fontWeight: 800 }}>BRIVEL</h1>
      </div>
      <nav className="sidebar-nav">
        {sidebarSections.map((section, i) => (
          <div className="sidebar-section" key={section.heading ?? `section-${i}`}>
            {section.heading && (
              <div
                style={{
                  fontSize: 10,
                  fontWeight: 600,
                  color: 'var(--color-neutral-400)',
                  letterSpacing: 0.5,
                  padding: '4px 14px',
                  marginBottom: 2,
                }}
              >
                {section.heading}
              </div>
            )}
            {section.items.map((item) => (
              <NavItem key={item.id} item={item} current={item.id === activePage} onNavigate={onNavigate} />
            ))}
          </div>
        ))}
      </nav>
      <div style={{ flex: 1 }} />
      <div className="sidebar-section">
        <NavItem item={settingsItem} current={settingsItem.id === activePage} onNavigate={onNavigate} />
        <div style={{ fontSize: 11, color: 'var(--color-neutral-400)', fontFamily: 'var(--font-mono)', padding: '8px 14px' }}>
          v{APP_VERSION}
        </div>
        <div style={{ padding: '2px 14px 8px', fontSize: 10, color: 'var(--color-neutral-300)' }}>
          <span style={{ color: 'var(--color-neutral-400)', cursor: 'pointer' }} onClick={openMaker}>
            A product by Tosquill × Harnopy
          </span>
        </div>
        <div
          title="Keyboard Shortcuts"
          style={{ padding: '2px 14px 10px', fontSize: 9, color: 'var(--color-neutral-300)', lineHeight: 1.6 }}
        >
          {shortcutHint(platform)}
        </div>
      </div>
    </aside>
  );
}

// The one map from page id to page component. Every page id has its entry; a page whose
// feature is not built yet renders the shared "belum tersedia" placeholder from its own file.
import type { ComponentType } from 'react';
import type { PageId } from '../store';
import { DashboardPage } from '../pages/DashboardPage';
import { SalesPage } from '../pages/SalesPage';
import { PurchasesPage } from '../pages/PurchasesPage';
import { ContactsPage } from '../pages/ContactsPage';
import { ProductsPage } from '../pages/ProductsPage';
import { ExpensesPage } from '../pages/ExpensesPage';
import { ScheduledPage } from '../pages/ScheduledPage';
import { BankPage } from '../pages/BankPage';
import { JournalPage } from '../pages/JournalPage';
import { ChartOfAccountsPage } from '../pages/ChartOfAccountsPage';
import { AssetsPage } from '../pages/AssetsPage';
import { ReportsPage } from '../pages/ReportsPage';
import { ClosingPage } from '../pages/ClosingPage';
import { OcrPage } from '../pages/OcrPage';
import { AuditPage } from '../pages/AuditPage';
import { NotificationsPage } from '../pages/NotificationsPage';
import { SettingsPage } from '../pages/SettingsPage';
import { AdvisorPage } from '../pages/AdvisorPage';

// `onboarding` is missing on purpose: it is the one page that receives a property
// (`onComplete`), so the root renders it itself.
export const pageRegistry: Record<Exclude<PageId, 'onboarding'>, ComponentType> = {
  dashboard: DashboardPage,
  sales: SalesPage,
  purchases: PurchasesPage,
  contacts: ContactsPage,
  products: ProductsPage,
  expenses: ExpensesPage,
  scheduled: ScheduledPage,
  bank: BankPage,
  journal: JournalPage,
  coa: ChartOfAccountsPage,
  assets: AssetsPage,
  reports: ReportsPage,
  closing: ClosingPage,
  ocr: OcrPage,
  audit: AuditPage,
  notifications: NotificationsPage,
  settings: SettingsPage,
  advisor: AdvisorPage,
};

/** The component of a page id; the dashboard for any id not in the map. */
export function pageFor(id: string): ComponentType {
  return Object.hasOwn(pageRegistry, id) ? pageRegistry[id as keyof typeof pageRegistry] : DashboardPage;
}

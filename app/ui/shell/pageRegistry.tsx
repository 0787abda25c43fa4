// The one map from page id to page component. Every page id has its entry; a page whose
// feature is not built yet renders the shared "belum tersedia" placeholder from its own file.
import type { ComponentType } from 'react';
import type { PageId } from '../store';
import { DashboardPage } from '../pages/dashboard/DashboardPage';
import { SalesPage } from '../pages/sales/SalesPage';
import { PurchasesPage } from '../pages/sales/PurchasesPage';
import { ContactsPage } from '../pages/contacts/ContactsPage';
import { ProductsPage } from '../pages/products/ProductsPage';
import { ExpensesPage } from '../pages/expenses/ExpensesPage';
import { ScheduledPage } from '../pages/scheduled/ScheduledPage';
import { BankPage } from '../pages/bank/BankPage';
import { JournalPage } from '../pages/journal/JournalPage';
import { ChartOfAccountsPage } from '../pages/accounts/ChartOfAccountsPage';
import { AssetsPage } from '../pages/assets/AssetsPage';
import { ReportsPage } from '../pages/reports/ReportsPage';
import { ClosingPage } from '../pages/closing/ClosingPage';
import { OcrPage } from '../pages/assistant/OcrPage';
import { AuditPage } from '../pages/audit/AuditPage';
import { NotificationsPage } from '../pages/notifications/NotificationsPage';
import { SettingsPage } from '../pages/settings/SettingsPage';
import { AdvisorPage } from '../pages/assistant/AdvisorPage';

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

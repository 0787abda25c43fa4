// The data of the shared document page: the list's page with its parties and products, the
// form's values, the open document and its payment. Writes go through the kind's call
// functions, which queue the sync records; nothing here queues any. Invariant: the saved lines
// are exactly the form's complete lines, the list's page and the products (a document moves
// their stock and average cost) are reloaded after every successful write (a failed reload is
// reported like the write's own failure), the parties, which no document changes, load with
// the page only, and the list is shown as soon as it arrives, never held up by the form's
// parties and products. The backend cuts the page and counts the documents, so the page never
// holds more than one page of rows.
import { useCallback, useMemo, useState } from 'react';
import { listContacts, listProducts } from '../../bridge';
import { alert, alertFailure } from '../../dialogs';
import { useAppStore } from '../../store';
import { useBusy } from '../../hooks/useBusy';
import { useLoad } from '../../hooks/useLoad';
import type { Contact } from '../../contract';
import { type FormLine, type ProductOption, blankLine, formTotal, sentLines } from './documents';
import { allRead, todayUtc } from '../../format';
import { updateLine } from './LineEditor';
import type { DocumentDetail, DocumentFormValues, DocumentKind, DocumentListPage, DocumentRecord } from './kind';

interface DocumentData {
  documents: DocumentListPage;
  parties: Contact[];
  products: ProductOption[];
}


export const DOCUMENT_PAGE_SIZE = 20;

const noDocuments: DocumentListPage = { rows: [], totalCount: 0, matchCount: 0, page: 1 };
const noParties: Contact[] = [];
const noProducts: ProductOption[] = [];

/** The form keeps what was typed across a cancel; a save clears the party, lines and bill fields. */
export function useDocumentForm(kind: DocumentKind, products: ProductOption[]) {
  const [partyId, setPartyId] = useState('');
  const [date, setDate] = useState(() => todayUtc());
  const [dueDate, setDueDate] = useState(() => kind.defaultDueDate());
  const [category, setCategory] = useState('expense');
  const [paidAtOnce, setPaidAtOnce] = useState(false);
  const [lines, setLines] = useState<FormLine[]>(() => [blankLine(1)]);

  const total = formTotal(lines);
  // A priced line without a description would be left out of the bill while the total shown
  // still counts it: saving waits until it is named.
  const unnamedPricedLine = kind.billFields && lines.some((l) => l.description === '' && l.unit_price > 0);
  // Goods come in on inventory bills only, and an inventory bill buys only goods: each
  // mismatch is named under the lines and holds the save, as the backend would refuse it.
  const sent = sentLines(lines);
  const productOffInventory = kind.billFields && category !== 'inventory' && sent.some((l) => l.product_id);
  const inventoryWithoutProduct = kind.billFields && category === 'inventory' && sent.some((l) => !l.product_id);
  const unreadLine = !allRead(...lines.flatMap((l) => [l.quantity, l.unit_price]));
  const canSave = partyId !== '' && total !== 0 && !unreadLine && !unnamedPricedLine && !productOffInventory && !inventoryWithoutProduct;

  // A bill line naming a product buys stock: the category follows at once.
  const chooseProduct = (key: number, productId: string) => {
    if (kind.billFields && productId) setCategory('inventory');
    kind.chooseProduct(productId, products, (change) => updateLine(setLines, key, change));
  };

  const values: DocumentFormValues = { partyId, date, dueDate, category, paidAtOnce, lines };

  const clear = () => {
    setPartyId('');
    setCategory('expense');
    setPaidAtOnce(false);
    setLines([blankLine(1)]);
  };

  return {
    values,
    total,
    unnamedPricedLine,
    productOffInventory,
    inventoryWithoutProduct,
    canSave,
    setPartyId,
    setDate,
    setDueDate,
    setCategory,
    setPaidAtOnce,
    setLines,
    chooseProduct,
    clear,
  };
}

export type DocumentForm = ReturnType<typeof useDocumentForm>;

export function useDocuments(kind: DocumentKind) {
  const organization = useAppStore((s) => s.organization);
  const orgId = organization?.id;
  const [search, setSearchText] = useState('');
  const [page, setPage] = useState(1);
  // A new search starts at its first page.
  const setSearch = useCallback((text: string) => {
    setSearchText(text);
    setPage(1);
  }, []);
  // Three loads: the parties and products (asked for after the list) only feed the form.
  const fetchDocuments = useMemo(
    () => (orgId ? () => kind.listPage(orgId, { search, page, pageSize: DOCUMENT_PAGE_SIZE }) : null),
    [kind, orgId, search, page],
  );
  const fetchParties = useMemo(() => (orgId ? () => listContacts(orgId, null, kind.partyRole) : null), [kind, orgId]);
  const fetchProducts = useMemo(() => (orgId ? () => listProducts(orgId) : null), [orgId]);
  const documents = useLoad(fetchDocuments, noDocuments, kind.loadLabel);
  const parties = useLoad(fetchParties, noParties, kind.loadLabel);
  const products = useLoad(fetchProducts, noProducts, kind.loadLabel);
  const data: DocumentData = useMemo(
    () => ({ documents: documents.data, parties: parties.data, products: products.data }),
    [documents.data, parties.data, products.data],
  );
  const reloadDocuments = documents.reloadAfterWrite;
  const reloadProducts = products.reloadAfterWrite;
  // After a write the page and the products are asked again, and the write waits for both.
  const reloadAfterWrite = useCallback(async () => {
    await Promise.all([reloadDocuments(), reloadProducts()]);
  }, [reloadDocuments, reloadProducts]);
  const form = useDocumentForm(kind, data.products);
  const [saving, runSave] = useBusy();

  const [detail, setDetail] = useState<DocumentDetail | null>(null);
  // The typed payment as its field read it: 0 while empty, NaN while it cannot be read.
  const [payAmount, setPayAmount] = useState(0);
  const [payDate, setPayDate] = useState(() => todayUtc());
  const [paying, runPay] = useBusy();

  /** Saves the form; `onStored` runs once the document is stored, before the list reloads. */
  const save = async (onStored: () => void) => {
    if (!orgId || !form.canSave) return;
    await runSave(async () => {
      try {
        const stored = await kind.create(orgId, form.values);
        // A sale beyond the stock is stored all the same, with the same warning a void gives.
        const warnings = (stored as { warnings?: unknown } | null)?.warnings;
        if (Array.isArray(warnings) && warnings.length > 0)
          alert('⚠️ Peringatan:\n' + warnings.join('\n') + '\n\nFaktur tetap tersimpan.');
        onStored();
        form.clear();
        await reloadAfterWrite();
      } catch (e) {
        alertFailure(e);
      }
    });
  };

  /** Opens a document; for a payment the amount is cleared and the date is today. */
  const openDetail = useCallback(
    async (record: DocumentRecord, forPayment: boolean): Promise<boolean> => {
      try {
        const d = await kind.detail(record.id);
        if (forPayment) {
          setPayAmount(0);
          setPayDate(todayUtc());
        }
        setDetail(d);
        return true;
      } catch (e) {
        alertFailure(e);
        return false;
      }
    },
    [kind],
  );

  const pay = async () => {
    const amount = payAmount;
    if (!orgId || !detail || !(amount > 0)) return;
    await runPay(async () => {
      try {
        await kind.pay(detail.document.id, amount, payDate, orgId);
        setDetail(await kind.detail(detail.document.id));
        setPayAmount(0);
        await reloadAfterWrite();
      } catch (e) {
        alertFailure(e);
      }
    });
  };

  return {
    data,
    /** The list's first answer has not arrived yet: the list shows it is loading, not empty. */
    listPending: !documents.settled,
    list: { search, setSearch, setPage },
    form,
    saving,
    save,
    detail,
    openDetail,
    closeDetail: () => setDetail(null),
    payment: { amount: payAmount, setAmount: setPayAmount, date: payDate, setDate: setPayDate, paying, pay },
  };
}

export type PaymentState = ReturnType<typeof useDocuments>['payment'];

// The one page for invoices and bills: list, create and detail views over the data hook, all
// words and rules taken from the document kind it is given. Invariant: the form keeps what
// was typed across a cancel and a trip to a document; the list view returns after a save.
import { useState } from 'react';
import './documents.css';
import { DocumentDetail } from './DocumentDetail';
import { DocumentForm } from './DocumentForm';
import { DocumentList } from './DocumentList';
import type { DocumentKind, DocumentRecord } from './kind';
import { useDocuments } from './useDocuments';

type View = 'list' | 'create' | 'detail';

export function DocumentPage({ kind }: { kind: DocumentKind }) {
  const docs = useDocuments(kind);
  const [view, setView] = useState<View>('list');

  const open = async (record: DocumentRecord, forPayment: boolean) => {
    if (await docs.openDetail(record, forPayment)) setView('detail');
  };

  if (view === 'create') {
    return (
      <DocumentForm
        kind={kind}
        form={docs.form}
        parties={docs.data.parties}
        products={docs.data.products}
        saving={docs.saving}
        onCancel={() => setView('list')}
        onSave={() => void docs.save(() => setView('list'))}
      />
    );
  }

  if (view === 'detail' && docs.detail) {
    return (
      <DocumentDetail
        kind={kind}
        detail={docs.detail}
        payment={docs.payment}
        onBack={() => {
          setView('list');
          docs.closeDetail();
        }}
      />
    );
  }

  return (
    <DocumentList
      kind={kind}
      listed={docs.data.documents}
      pending={docs.listPending}
      search={docs.list.search}
      onSearch={docs.list.setSearch}
      onPageChange={docs.list.setPage}
      onNew={() => setView('create')}
      onOpen={(record, forPayment) => void open(record, forPayment)}
    />
  );
}

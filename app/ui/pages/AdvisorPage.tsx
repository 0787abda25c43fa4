// Page "advisor": a full-page chat with the assistant that sends a little context (name,
// cash, this month's profit) with each question. Invariants: one question at a time; the
// conversation lives only as long as the page; a missing figure never stops a question.
import { useState, type KeyboardEvent } from 'react';
import { RobotIcon, WarningIcon } from '@phosphor-icons/react';
import { getDashboardMetrics } from '../bridge';
import { askAI } from '../aiClient';
import { errorMessage } from '../dialogs';
import { useAppStore } from '../store';
import type { ChatMessage } from './AiChatPanel';

const GREETING: ChatMessage = {
  id: 1,
  role: 'assistant',
  content: [
    'Halo! Saya asisten AI Anda. Tanyakan apa saja tentang keuangan usaha Anda. Contoh:',
    '• "Berapa total pendapatan saya?"',
    '• "Apa pengeluaran terbesar?"',
    '• "Bagaimana kondisi arus kas?"',
  ].join('\n'),
};

const muted = { color: 'var(--color-neutral-400)' } as const;

function AiBadge() {
  return (
    <span className="ai-badge">
      <RobotIcon size={12} weight="fill" /> AI
    </span>
  );
}

export function AdvisorPage() {
  const organization = useAppStore((s) => s.organization);
  const [messages, setMessages] = useState<ChatMessage[]>([GREETING]);
  const [input, setInput] = useState('');
  const [busy, setBusy] = useState(false);

  const send = async () => {
    if (!input.trim() || !organization || busy) return;
    const question = input;
    const sentAt = Date.now();
    setMessages((m) => [...m, { id: sentAt, role: 'user', content: question }]);
    setInput('');
    setBusy(true);
    try {
      let context: Record<string, unknown>;
      try {
        const metrics = await getDashboardMetrics(organization.id);
        context = { organization_name: organization.name, cash_position: metrics.cash_position, monthly_profit: metrics.monthly_profit };
      } catch {
        context = { organization_name: organization.name };
      }
      const answer = await askAI(organization.id, question, context);
      setMessages((m) => [...m, { id: sentAt + 1, role: 'assistant', content: answer.message, dataRefs: answer.data_references }]);
    } catch (e) {
      setMessages((m) => [...m, { id: sentAt + 1, role: 'assistant', content: 'Maaf, terjadi kesalahan: ' + errorMessage(e) }]);
    } finally {
      setBusy(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void send();
    }
  };

  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100%' }}>
      <div className="page-header">
        <h1 style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <RobotIcon size={24} />
          Asisten AI
        </h1>
        <p>Tanyakan tentang keuangan usaha Anda dalam bahasa sehari-hari</p>
      </div>

      <div className="card" style={{ flex: 1, display: 'flex', flexDirection: 'column', minHeight: 0 }}>
        <div className="chat-messages">
          {messages.map((m) => (
            <div key={m.id} className={`chat-bubble ${m.role}`}>
              {m.role === 'assistant' && <AiBadge />}
              <p style={{ whiteSpace: 'pre-wrap' }}>{m.content}</p>
              {m.dataRefs && m.dataRefs.length > 0 && (
                <p style={{ fontSize: 11, marginTop: 4, opacity: 0.75 }}>Sumber: {m.dataRefs.join(', ')}</p>
              )}
            </div>
          ))}
          {busy && (
            <div className="chat-bubble assistant">
              <AiBadge />
              <p style={muted}>Sedang berpikir...</p>
            </div>
          )}
        </div>

        <div className="chat-input-area">
          <input
            className="form-input"
            placeholder="Ketik pertanyaan Anda..."
            value={input}
            disabled={busy}
            onChange={(e) => setInput(e.target.value)}
            onKeyDown={onKeyDown}
          />
          <button type="button" className="btn-primary" disabled={busy || !input.trim()} onClick={() => void send()}>
            Kirim
          </button>
        </div>

        <p style={{ ...muted, fontSize: 11, marginTop: 8, display: 'flex', alignItems: 'center', gap: 2 }}>
          <WarningIcon size={12} /> Respons bersifat saran dan bukan pengganti konsultasi keuangan profesional.
        </p>
      </div>
    </div>
  );
}

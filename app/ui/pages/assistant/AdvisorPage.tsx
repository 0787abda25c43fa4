// Page "advisor": a full-page chat with the assistant that sends a little context (name,
// cash, this month's profit) with each question. Invariants: one question at a time; the
// conversation lives only as long as the page; a missing figure never stops a question.
import { useMemo } from 'react';
import { RobotIcon, WarningIcon } from '@phosphor-icons/react';
import { getDashboardMetrics } from '../../bridge';
import type { Organization } from '../../contract';
import { askAI } from '../../aiClient';
import { PageHeader } from '../../components/PageHeader';
import { useAppStore } from '../../store';
import { useChat, type ChatMessage } from './useChat';
import './assistant.css';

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

function AiBadge() {
  return (
    <span className="ai-badge">
      <RobotIcon size={12} weight="fill" /> AI
    </span>
  );
}

/** The question with what the books say now; without the figures when they cannot be read. */
async function askWithContext(organization: Organization, question: string) {
  let context: Record<string, unknown>;
  try {
    const metrics = await getDashboardMetrics(organization.id);
    context = { organization_name: organization.name, cash_position: metrics.cash_position, monthly_profit: metrics.monthly_profit };
  } catch {
    context = { organization_name: organization.name };
  }
  return askAI(organization.id, question, context);
}

function Bubbles({ messages, busy }: { messages: ChatMessage[]; busy: boolean }) {
  return (
    <div className="chat-messages">
      {messages.map((m) => (
        <div key={m.id} className={`chat-bubble ${m.role}`}>
          {m.role === 'assistant' && <AiBadge />}
          <p className="pre-wrap">{m.content}</p>
          {m.dataRefs && m.dataRefs.length > 0 && <p className="chat-sources">Sumber: {m.dataRefs.join(', ')}</p>}
        </div>
      ))}
      {busy && (
        <div className="chat-bubble assistant">
          <AiBadge />
          <p className="faint">Sedang berpikir...</p>
        </div>
      )}
    </div>
  );
}

export function AdvisorPage() {
  const organization = useAppStore((s) => s.organization);
  const ask = useMemo(() => (organization ? (question: string) => askWithContext(organization, question) : null), [organization]);
  const chat = useChat(GREETING, ask);

  return (
    <div className="advisor-page">
      <PageHeader
        title={
          <span className="page-title-with-icon">
            <RobotIcon size={24} />
            Asisten AI
          </span>
        }
        subtitle="Tanyakan tentang keuangan usaha Anda dalam bahasa sehari-hari"
      />

      <div className="card advisor-card">
        <Bubbles messages={chat.messages} busy={chat.busy} />

        <div className="chat-input-area">
          <input
            className="form-input"
            placeholder="Ketik pertanyaan Anda..."
            value={chat.input}
            disabled={chat.busy}
            onChange={(e) => chat.setInput(e.target.value)}
            onKeyDown={chat.onKeyDown}
          />
          <button type="button" className="btn-primary" disabled={chat.busy || !chat.input.trim()} onClick={() => void chat.send()}>
            Kirim
          </button>
        </div>

        <p className="advisor-disclaimer">
          <WarningIcon size={12} /> Respons bersifat saran dan bukan pengganti konsultasi keuangan profesional.
        </p>
      </div>
    </div>
  );
}

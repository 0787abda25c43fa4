// The open chat panel as drawn: header, messages, question field and disclaimer. It holds
// no state and asks nothing; the floating panel gives it the conversation and its place.
// Answers are shown as text: "**…**" becomes bold and nothing is ever read as markup.
import type { ReactNode, RefObject } from 'react';
import { PaperPlaneRightIcon, RobotIcon, WarningIcon, XIcon } from '@phosphor-icons/react';
import type { Chat, ChatMessage } from './useChat';
import './assistant.css';

/** The text with each "**…**" pair as bold; everything stays text, an unpaired "**" included. */
export function withBold(text: string): ReactNode[] {
  return text.split(/\*\*([^]+?)\*\*/).map((part, i) => (i % 2 === 1 ? <strong key={i}>{part}</strong> : part));
}

function Avatar() {
  return (
    <span className="ai-chat-msg-avatar ai-chat-centred">
      <RobotIcon size={14} weight="fill" />
    </span>
  );
}

function Messages({ messages, busy, endRef }: { messages: ChatMessage[]; busy: boolean; endRef: RefObject<HTMLDivElement | null> }) {
  return (
    <div className="ai-chat-messages">
      {messages.map((m) => (
        <div key={m.id} className={`ai-chat-msg ${m.role}`}>
          {m.role === 'assistant' && <Avatar />}
          <div className="ai-chat-msg-content">
            <div className="pre-wrap">{m.role === 'assistant' ? withBold(m.content) : m.content}</div>
            {m.dataRefs && m.dataRefs.length > 0 && <div className="ai-chat-msg-sources">Sumber: {m.dataRefs.join(', ')}</div>}
          </div>
        </div>
      ))}
      {busy && (
        <div className="ai-chat-msg assistant">
          <Avatar />
          <div className="ai-chat-msg-content ai-chat-thinking">Sedang berpikir...</div>
        </div>
      )}
      <div ref={endRef} />
    </div>
  );
}

export function ChatPanelView({
  left,
  top,
  chat,
  endRef,
  onClose,
}: {
  left: number;
  top: number;
  chat: Chat;
  /** The mark after the last message, which the panel scrolls into view as messages come. */
  endRef: RefObject<HTMLDivElement | null>;
  onClose: () => void;
}) {
  return (
    <div className="ai-chat-panel" role="dialog" aria-label="Asisten AI" style={{ left, top }}>
      <div className="ai-chat-header">
        <span className="ai-chat-title">
          <RobotIcon size={18} weight="fill" color="#38bdf8" />
          <span className="ai-chat-title-text">Asisten AI</span>
        </span>
        <button type="button" className="ai-chat-close" aria-label="Tutup chat" onClick={onClose}>
          <XIcon size={16} />
        </button>
      </div>

      <Messages messages={chat.messages} busy={chat.busy} endRef={endRef} />

      <div className="ai-chat-input-area">
        <input
          className="ai-chat-input"
          placeholder="Tanya sesuatu..."
          value={chat.input}
          disabled={chat.busy}
          onChange={(e) => chat.setInput(e.target.value)}
          onKeyDown={chat.onKeyDown}
        />
        <button
          type="button"
          className="ai-chat-send ai-chat-centred"
          aria-label="Kirim"
          disabled={chat.busy || !chat.input.trim()}
          onClick={() => void chat.send()}
        >
          <PaperPlaneRightIcon size={16} weight="fill" />
        </button>
      </div>

      <div className="ai-chat-disclaimer">
        <WarningIcon size={10} />
        Respons bersifat saran, bukan pengganti konsultasi profesional.
      </div>
    </div>
  );
}

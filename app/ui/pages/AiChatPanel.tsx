// The assistant's floating button and compact chat panel, present on every page of the shell.
// Invariants: the button never leaves the window and keeps its distance from the bottom-right
// corner through resizes (only a drag changes that distance); the release that ends a drag
// never opens the panel; one question is in flight at a time, and the conversation lives as
// long as the shell does, open or closed. Answers are shown as text: "**…**" becomes bold and
// nothing in an answer is ever read as markup.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { PaperPlaneRightIcon, RobotIcon, WarningIcon, XIcon } from '@phosphor-icons/react';
import { errorMessage } from '../dialogs';
import { useAppStore } from '../store';

export interface ChatMessage {
  id: number;
  role: 'user' | 'assistant';
  content: string;
  dataRefs?: string[];
}

export const BUTTON_SIZE = 52;
const INSET = 76;
const PANEL_SHIFT_X = 328;
const PANEL_SHIFT_Y = 536;
const PANEL_RIGHT_ROOM = 396;
const PANEL_MARGIN = 16;

const GREETING: ChatMessage = {
  id: 1,
  role: 'assistant',
  content: 'Halo! Saya asisten AI Brivel. Tanyakan apa saja tentang keuangan usaha Anda.',
};

export interface Point {
  x: number;
  y: number;
}

/** Keeps the button's top-left corner where the whole button stays inside the window. */
export function clampButton(p: Point, width: number, height: number): Point {
  return {
    x: Math.min(Math.max(p.x, 0), width - BUTTON_SIZE),
    y: Math.min(Math.max(p.y, 0), height - BUTTON_SIZE),
  };
}

/** The button's distance from the window's right and bottom edges, which resizes keep. */
export interface Anchor {
  right: number;
  bottom: number;
}

/** Where the button anchored at `a` stands in a window of `width` × `height`. */
export function buttonPosition(a: Anchor, width: number, height: number): Point {
  return clampButton({ x: width - a.right, y: height - a.bottom }, width, height);
}

/** The text with each "**…**" pair as bold; everything stays text, an unpaired "**" included. */
export function withBold(text: string): ReactNode[] {
  return text.split(/\*\*([^]+?)\*\*/).map((part, i) => (i % 2 === 1 ? <strong key={i}>{part}</strong> : part));
}

/** Where the open panel goes for a button at `p`: above and left of it, kept 16 px inside. */
export function panelPosition(p: Point, width: number): { left: number; top: number } {
  const left = Math.max(PANEL_MARGIN, Math.min(p.x - PANEL_SHIFT_X + BUTTON_SIZE, width - PANEL_RIGHT_ROOM));
  const top = Math.max(PANEL_MARGIN, p.y - PANEL_SHIFT_Y);
  return { left, top };
}

export function AiChatPanel() {
  const organization = useAppStore((s) => s.organization);
  const open = useAppStore((s) => s.aiChatOpen);
  const toggleAiChat = useAppStore((s) => s.toggleAiChat);

  const [messages, setMessages] = useState<ChatMessage[]>([GREETING]);
  const [input, setInput] = useState('');
  const [busy, setBusy] = useState(false);
  const [anchor, setAnchor] = useState<Anchor>({ right: INSET, bottom: INSET });
  const [viewport, setViewport] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  const pos = buttonPosition(anchor, viewport.width, viewport.height);
  const [dragging, setDragging] = useState(false);
  const offset = useRef<Point>({ x: 0, y: 0 });
  const moved = useRef(false);
  const endRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!dragging) return;
    const onMove = (e: MouseEvent) => {
      moved.current = true;
      const width = window.innerWidth;
      const height = window.innerHeight;
      const p = clampButton({ x: e.clientX - offset.current.x, y: e.clientY - offset.current.y }, width, height);
      setViewport({ width, height });
      setAnchor({ right: width - p.x, bottom: height - p.y });
    };
    const onUp = () => setDragging(false);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  }, [dragging]);

  useEffect(() => {
    const onResize = () => setViewport({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ behavior: 'smooth' });
  }, [messages, busy]);

  if (!organization) return null;

  const onMouseDown = (e: ReactMouseEvent) => {
    setDragging(true);
    moved.current = false;
    offset.current = { x: e.clientX - pos.x, y: e.clientY - pos.y };
    e.preventDefault();
  };

  const onClick = () => {
    if (!moved.current) toggleAiChat();
  };

  const send = async () => {
    if (!input.trim() || !organization || busy) return;
    const question = input;
    const sentAt = Date.now();
    setMessages((m) => [...m, { id: sentAt, role: 'user', content: question }]);
    setInput('');
    setBusy(true);
    try {
      const { askAI } = await import('../aiClient');
      const answer = await askAI(organization.id, question);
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

  if (!open) {
    return (
      <button
        type="button"
        className="ai-bubble-btn"
        aria-label="Buka Asisten AI"
        style={{ left: pos.x, top: pos.y, cursor: dragging ? 'grabbing' : 'grab' }}
        onMouseDown={onMouseDown}
        onClick={onClick}
      >
        <RobotIcon size={24} weight="fill" />
      </button>
    );
  }

  const { left, top } = panelPosition(pos, viewport.width);
  return (
    <div className="ai-chat-panel" role="dialog" aria-label="Asisten AI" style={{ left, top }}>
      <div className="ai-chat-header">
        <span style={{ display: 'flex', alignItems: 'center', gap: 8, color: '#fff' }}>
          <RobotIcon size={18} weight="fill" color="#38bdf8" />
          <span style={{ fontSize: 14, fontWeight: 600 }}>Asisten AI</span>
        </span>
        <button type="button" className="ai-chat-close" aria-label="Tutup chat" onClick={toggleAiChat}>
          <XIcon size={16} />
        </button>
      </div>

      <div className="ai-chat-messages">
        {messages.map((m) => (
          <div key={m.id} className={`ai-chat-msg ${m.role}`}>
            {m.role === 'assistant' && (
              <span className="ai-chat-msg-avatar" style={{ display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
                <RobotIcon size={14} weight="fill" />
              </span>
            )}
            <div className="ai-chat-msg-content">
              <div style={{ whiteSpace: 'pre-wrap' }}>{m.role === 'assistant' ? withBold(m.content) : m.content}</div>
              {m.dataRefs && m.dataRefs.length > 0 && (
                <div style={{ fontSize: 10, marginTop: 4, opacity: 0.75 }}>Sumber: {m.dataRefs.join(', ')}</div>
              )}
            </div>
          </div>
        ))}
        {busy && (
          <div className="ai-chat-msg assistant">
            <span className="ai-chat-msg-avatar" style={{ display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
              <RobotIcon size={14} weight="fill" />
            </span>
            <div className="ai-chat-msg-content" style={{ color: 'var(--color-neutral-400)' }}>
              Sedang berpikir...
            </div>
          </div>
        )}
        <div ref={endRef} />
      </div>

      <div className="ai-chat-input-area">
        <input
          className="ai-chat-input"
          placeholder="Tanya sesuatu..."
          value={input}
          disabled={busy}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <button
          type="button"
          className="ai-chat-send"
          aria-label="Kirim"
          disabled={busy || !input.trim()}
          onClick={() => void send()}
          style={{ display: 'flex', alignItems: 'center', justifyContent: 'center' }}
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

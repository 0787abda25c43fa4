// The assistant's floating button and compact chat panel, present on every page of the shell.
// Invariants: the button never leaves the window and keeps its distance from the bottom-right
// corner through resizes (only a drag changes that distance); the release that ends a drag
// never opens the panel; one question is in flight at a time, and the conversation lives as
// long as the shell does, open or closed. Answers are shown as text: "**…**" becomes bold and
// nothing in an answer is ever read as markup.
import { useEffect, useMemo, useRef } from 'react';
import { RobotIcon } from '@phosphor-icons/react';
import { askAI } from '../../aiClient';
import { useAppStore } from '../../store';
import { panelPosition } from './chatGeometry';
import { ChatPanelView } from './ChatPanelView';
import { useChat, type ChatMessage } from './useChat';
import { useFloatingButton } from './useFloatingButton';
import './assistant.css';

const GREETING: ChatMessage = {
  id: 1,
  role: 'assistant',
  content: 'Halo! Saya asisten AI Brivel. Tanyakan apa saja tentang keuangan usaha Anda.',
};

export function AiChatPanel() {
  const organization = useAppStore((s) => s.organization);
  const open = useAppStore((s) => s.aiChatOpen);
  const toggleAiChat = useAppStore((s) => s.toggleAiChat);

  const ask = useMemo(() => (organization ? (question: string) => askAI(organization.id, question) : null), [organization]);
  const chat = useChat(GREETING, ask);
  const button = useFloatingButton(toggleAiChat);
  const endRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ behavior: 'smooth' });
  }, [chat.messages, chat.busy]);

  if (!organization) return null;

  if (!open) {
    return (
      <button
        type="button"
        className={button.dragging ? 'ai-bubble-btn ai-bubble-dragging' : 'ai-bubble-btn'}
        aria-label="Buka Asisten AI"
        style={{ left: button.pos.x, top: button.pos.y }}
        onMouseDown={button.onMouseDown}
        onClick={button.onClick}
      >
        <RobotIcon size={24} weight="fill" />
      </button>
    );
  }

  const { left, top } = panelPosition(button.pos, button.viewportWidth);
  return <ChatPanelView left={left} top={top} chat={chat} endRef={endRef} onClose={toggleAiChat} />;
}

// One conversation with the assistant, as the full page and the floating panel both hold it.
// Invariant: one question is in flight at a time (a second send while one runs is refused),
// the question shows at once, and every question ends in exactly one answer bubble: the
// assistant's answer, or its failure as text.
import { useState, type KeyboardEvent } from 'react';
import type { AIAnswer } from '../../aiClient';
import { errorMessage } from '../../dialogs';
import { useBusy } from '../../hooks/useBusy';

export interface ChatMessage {
  id: number;
  role: 'user' | 'assistant';
  content: string;
  dataRefs?: string[];
}

export interface Chat {
  messages: ChatMessage[];
  input: string;
  setInput: (text: string) => void;
  busy: boolean;
  send: () => Promise<void>;
  /** Enter sends, except while an input method is still composing. */
  onKeyDown: (e: KeyboardEvent<HTMLInputElement>) => void;
}

/** `ask` is null while there is no organization to ask about: nothing is sent then. */
export function useChat(greeting: ChatMessage, ask: ((question: string) => Promise<AIAnswer>) | null): Chat {
  const [messages, setMessages] = useState<ChatMessage[]>([greeting]);
  const [input, setInput] = useState('');
  const [busy, runBusy] = useBusy();

  const send = async () => {
    if (!input.trim() || !ask || busy) return;
    const question = input;
    const sentAt = Date.now();
    await runBusy(async () => {
      setMessages((m) => [...m, { id: sentAt, role: 'user', content: question }]);
      setInput('');
      try {
        const answer = await ask(question);
        setMessages((m) => [...m, { id: sentAt + 1, role: 'assistant', content: answer.message, dataRefs: answer.data_references }]);
      } catch (e) {
        setMessages((m) => [...m, { id: sentAt + 1, role: 'assistant', content: 'Maaf, terjadi kesalahan: ' + errorMessage(e) }]);
      }
    });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void send();
    }
  };

  return { messages, input, setInput, busy, send, onKeyDown };
}

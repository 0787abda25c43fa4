// Slot of the assistant's floating chat panel; renders nothing until the assistant is built.

export function AiChatPanel() {
  return null;
}

// Settings card "Tim & Undangan": not built yet; its feature replaces this file.
import { CardPlaceholder } from './CardPlaceholder';

export function TeamInviteCard() {
  return <CardPlaceholder title="Tim & Undangan" />;
}

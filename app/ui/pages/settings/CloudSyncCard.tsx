// Settings card "Sinkronisasi Cloud": not built yet; its feature replaces this file.
import { CardPlaceholder } from './CardPlaceholder';

export function CloudSyncCard() {
  return <CardPlaceholder title="Sinkronisasi Cloud" />;
}

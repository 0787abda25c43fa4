// Settings card "Zona Berbahaya": not built yet; its feature replaces this file.
import { CardPlaceholder } from './CardPlaceholder';

export function DangerZoneCard() {
  return <CardPlaceholder title="Zona Berbahaya" />;
}

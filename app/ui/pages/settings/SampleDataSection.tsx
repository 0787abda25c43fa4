// Settings card "Data Sampel (untuk demo/testing)": not built yet; its feature replaces this file.
import { CardPlaceholder } from './CardPlaceholder';

export function SampleDataSection() {
  return <CardPlaceholder title="Data Sampel (untuk demo/testing)" />;
}

// The business types the onboarding wizard offers, shared by the wizard, its drawn steps and
// the gate's list of cloud organizations so that none imports another. The id is what the
// organization stores as its business type; every type gets the same chart.
import { CookingPotIcon, PaintBrushIcon, StorefrontIcon, WrenchIcon, type Icon } from '@phosphor-icons/react';

export interface BusinessType {
  id: string;
  label: string;
  description: string;
  icon: Icon;
}

export const businessTypes: BusinessType[] = [
  { id: 'jasa', label: 'Jasa', description: 'Konsultan, salon, bengkel, laundry, dll', icon: WrenchIcon },
  { id: 'dagang', label: 'Perdagangan', description: 'Toko, warung, reseller, distributor', icon: StorefrontIcon },
  { id: 'makanan', label: 'Makanan & Minuman', description: 'Restoran, kafe, katering, UMKM kuliner', icon: CookingPotIcon },
  { id: 'kreatif', label: 'Industri Kreatif', description: 'Desain, fotografi, konten, kerajinan', icon: PaintBrushIcon },
];

/** The wizard's label of a stored business type; a type it does not offer shows as stored. */
export function businessTypeLabel(id: string): string {
  return businessTypes.find((b) => b.id === id)?.label ?? id;
}

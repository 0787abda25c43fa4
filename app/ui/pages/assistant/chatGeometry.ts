// Where the assistant's floating button and its panel stand in the window. Invariant: the
// button stays whole inside the window, and the panel opens above and left of it, at least
// 16 px inside the window's top and left edges.

export const BUTTON_SIZE = 52;
export const INSET = 76;
const PANEL_SHIFT_X = 328;
const PANEL_SHIFT_Y = 536;
const PANEL_RIGHT_ROOM = 396;
const PANEL_MARGIN = 16;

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

/** Where the open panel goes for a button at `p`: above and left of it, kept 16 px inside. */
export function panelPosition(p: Point, width: number): { left: number; top: number } {
  const left = Math.max(PANEL_MARGIN, Math.min(p.x - PANEL_SHIFT_X + BUTTON_SIZE, width - PANEL_RIGHT_ROOM));
  const top = Math.max(PANEL_MARGIN, p.y - PANEL_SHIFT_Y);
  return { left, top };
}

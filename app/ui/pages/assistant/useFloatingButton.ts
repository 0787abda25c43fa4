// The assistant button's place: anchored to the bottom-right corner, moved only by a drag.
// Invariant: a resize keeps the distance to the corner (clamped into the window), and the
// release that ends a drag is not a click.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { buttonPosition, clampButton, INSET, type Anchor, type Point } from './chatGeometry';

export function useFloatingButton(onClick: () => void) {
  const [anchor, setAnchor] = useState<Anchor>({ right: INSET, bottom: INSET });
  const [viewport, setViewport] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  const pos = buttonPosition(anchor, viewport.width, viewport.height);
  const [dragging, setDragging] = useState(false);
  const offset = useRef<Point>({ x: 0, y: 0 });
  const moved = useRef(false);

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

  const onMouseDown = (e: ReactMouseEvent) => {
    setDragging(true);
    moved.current = false;
    offset.current = { x: e.clientX - pos.x, y: e.clientY - pos.y };
    e.preventDefault();
  };

  const onButtonClick = () => {
    if (!moved.current) onClick();
  };

  return { pos, viewportWidth: viewport.width, dragging, onMouseDown, onClick: onButtonClick };
}

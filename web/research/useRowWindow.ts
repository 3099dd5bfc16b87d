import { useCallback, useState } from 'react';
import type { UIEvent } from 'react';

/** The fixed height of a windowed table row; the style sheet holds rows to it. */
export const WINDOW_ROW_HEIGHT = 34;
/** Rows drawn beyond the visible ones on each side, so a quick flick does not show blank space. */
const OVERSCAN = 12;

export interface RowWindow {
  /** The rows to draw: [first, last). */
  first: number;
  last: number;
  /** Heights of the spacers that stand in for the rows not drawn. */
  before: number;
  after: number;
  onScroll: (event: UIEvent<HTMLElement>) => void;
}

/**
 * Which rows of a long table inside a scrolling box of `viewport` pixels to draw, so thousands of
 * rows cost no more than the few on screen.
 */
export function useRowWindow(count: number, viewport: number, rowHeight = WINDOW_ROW_HEIGHT): RowWindow {
  const [top, setTop] = useState(0);
  const onScroll = useCallback((event: UIEvent<HTMLElement>) => setTop(event.currentTarget.scrollTop), []);
  const first = Math.min(count, Math.max(0, Math.floor(top / rowHeight) - OVERSCAN));
  const last = Math.min(count, Math.ceil((top + viewport) / rowHeight) + OVERSCAN);
  return { first, last: Math.max(first, last), before: first * rowHeight, after: (count - Math.max(first, last)) * rowHeight, onScroll };
}

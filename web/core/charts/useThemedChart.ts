import { useEffect, useMemo, useRef, useState } from 'react';
import type { IChartApi } from 'lightweight-charts';
import { createThemedChart } from './theme';

/**
 * The same input with the same content keeps its first identity, so a parent that
 * re-renders with fresh but equal arrays does not make the chart redraw and flicker.
 */
export function useSameContent<T>(value: T): T {
  const key = useMemo(() => contentKey(value), [value]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed on the content, not the identity: that is the point
  return useMemo(() => value, [key]);
}

let uncomparable = 0;

function contentKey(value: unknown): string {
  try {
    return JSON.stringify(value) ?? '';
  } catch {
    // Not plain data (a cycle, say): every new value counts as a change.
    uncomparable += 1;
    return `uncomparable ${uncomparable}`;
  }
}

/**
 * Builds a themed chart into the returned container with `draw`, from nothing each time
 * `draw` or the height changes, and removes it when the component leaves. `draw` null
 * builds nothing. A chart that cannot be built reports `failed` instead of breaking the page.
 */
export function useThemedChart(draw: ((chart: IChartApi) => void) | null, height: number) {
  const ref = useRef<HTMLDivElement>(null);
  const [failedDraw, setFailedDraw] = useState<unknown>(null);
  const failed = draw !== null && failedDraw === draw;

  useEffect(() => {
    const container = ref.current;
    if (!draw || !container) return undefined;
    let chart: IChartApi | null = null;
    try {
      chart = createThemedChart(container, height);
      draw(chart);
    } catch (err) {
      console.warn('Chart could not be drawn:', err);
      safeRemove(chart);
      setFailedDraw(() => draw);
      return undefined;
    }
    const built = chart;
    return () => safeRemove(built);
  }, [draw, height]);

  return { ref, failed };
}

function safeRemove(chart: IChartApi | null) {
  try {
    chart?.remove();
  } catch {
    // A half-built chart may fail to tear down; its container goes away regardless.
  }
}

import type { IChartApi } from 'lightweight-charts';
import { useThemedChart } from './useThemedChart';

export interface ThemedChartProps {
  /** Draws into a freshly built chart; null when there is nothing to draw. */
  draw: ((chart: IChartApi) => void) | null;
  height: number;
  /** The accessible name of the drawn chart. */
  label: string;
  /** Shown instead of the chart when there is nothing to draw or drawing failed. */
  empty: string;
}

/** The box every library chart of the kit is drawn into. */
export function ThemedChart({ draw, height, label, empty }: ThemedChartProps) {
  const { ref, failed } = useThemedChart(draw, height);
  if (!draw || failed) return <div className="muted">{empty}</div>;
  // A figure, not an image: the library puts its attribution link inside the box, and an image's
  // content is hidden from assistive technology, so the link would be focusable yet unannounced.
  return <div ref={ref} className="lw" style={{ height }} role="figure" aria-label={label} />;
}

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
  return <div ref={ref} className="lw" style={{ height }} role="img" aria-label={label} />;
}

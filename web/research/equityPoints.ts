import type { EquityPoint } from '../../contract';
import type { ChartPoint } from '../core/charts';

/** An equity curve as series-chart points, in the same order. */
export function equityPoints(curve: readonly EquityPoint[]): ChartPoint[] {
  return curve.map((p) => ({ t: p.t, v: p.equity }));
}

import type { EquityPoint } from '../../contract';
import type { ChartPoint } from '../core/charts';

/** An equity curve as series-chart points, in the same order. */
export function equityPoints(curve: readonly EquityPoint[] | null | undefined): ChartPoint[] {
  return Array.isArray(curve) ? curve.map((p) => ({ t: p.t, v: p.equity })) : [];
}

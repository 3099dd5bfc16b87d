// The figures Results computes itself from the measured record.
import type { EquitySnapshot, PerformanceReport, TrackRecord } from '../../contract';

export interface DrawdownPoint {
  day: string;
  /** A fraction of the running peak: 0 at a new high, below 0 under it. */
  drawdown: number;
}

/**
 * The drawdown of each snapshot from the highest value before it, in the curve's order. While the
 * peak is not above zero there is nothing to fall from, so the drawdown is 0: dividing by a zero or
 * negative peak would give NaN, Infinity or a positive "drawdown".
 */
export function drawdowns(curve: readonly EquitySnapshot[]): DrawdownPoint[] {
  let peak = -Infinity;
  return curve.map(({ day, equity }) => {
    peak = Math.max(peak, equity);
    return { day, drawdown: peak > 0 ? equity / peak - 1 : 0 };
  });
}

/** An action word of the decision counts as shown. */
export function decisionLabel(action: string): string {
  return action === 'none' ? 'evaluated, no signal' : action;
}

/** A code shown in words. */
export function codeWords(code: string): string {
  return code.replaceAll('_', ' ');
}

const isObject = (x: unknown): x is Record<string, unknown> => typeof x === 'object' && x !== null && !Array.isArray(x);
const isNumber = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x);

/** A report the page can draw without guessing: the curve's points, the counts and the tables in their shapes. */
export function isPerformanceReport(x: unknown): x is PerformanceReport {
  if (!isObject(x) || !isObject(x.equity_stats) || !isObject(x.overall)) return false;
  const curve = x.equity_curve;
  return (
    Array.isArray(curve) &&
    curve.every((p) => isObject(p) && typeof p.day === 'string' && isNumber(p.equity)) &&
    isNumber(x.equity_stats.days) &&
    isNumber(x.overall.trades) &&
    Array.isArray(x.by_strategy) &&
    x.by_strategy.every((row) => isObject(row) && isNumber(row.trades)) &&
    isObject(x.decisions_30d) &&
    isObject(x.risk_rejections)
  );
}

export function isTrackRecord(x: unknown): x is TrackRecord {
  return (
    isObject(x) &&
    isNumber(x.scored) &&
    isNumber(x.pending) &&
    isObject(x.by_provider) &&
    Object.values(x.by_provider).every((p) => isObject(p) && isNumber(p.scored))
  );
}

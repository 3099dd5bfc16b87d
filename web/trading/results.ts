// The figures Results computes itself from the measured record.
import type { EquitySnapshot } from '../../contract';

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

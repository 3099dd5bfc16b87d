import { describe, expect, it } from 'vitest';
import { equityStats } from './results';

const curve = (values: number[]) => values.map((equity, i) => ({ day: `2026-03-${String(i + 2).padStart(2, '0')}`, equity }));

describe('equity statistics', () => {
  it('a single snapshot has no return, drawdown or Sharpe ratio', () => {
    expect(equityStats(curve([100]))).toEqual({ days: 1, sharpe: null });
  });

  it.each([
    [[100, 80, 120, 90], 0.9 - 1, -0.25],
    [[100, 110, 121], 0.21, 0],
    [[0, 100, 50], undefined, -0.5],
    [[100, 0, -20], -1.2, -1.2],
  ])('the curve %j', (values, total, drawdown) => {
    const stats = equityStats(curve(values));
    if (total === undefined) expect(stats).not.toHaveProperty('total_return');
    else expect(stats.total_return).toBeCloseTo(total, 10);
    expect(stats.max_drawdown).toBeCloseTo(drawdown, 10);
    expect(Number.isFinite(stats.sharpe ?? 0)).toBe(true);
  });
});

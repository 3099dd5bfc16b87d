import { describe, expect, it } from 'vitest';
import { maxDrawdown, normalCdf, normalQuantile, percentile, probabilisticSharpe, rankCorrelation } from './stats';

describe('drawdown', () => {
  it.each([
    ['never below its peak', [100, 110, 120], { depth: 0, days: 0 }],
    ['a dip that recovers', [100, 90, 95, 100, 105], { depth: -0.1, days: 2 }],
    ['the deepest of two dips, still under water at the end', [100, 95, 100, 120, 60, 80], { depth: -0.5, days: 2 }],
    ['empty', [], { depth: 0, days: 0 }],
  ])('%s', (_name, equity, expected) => {
    const dd = maxDrawdown(equity);
    expect(dd.depth).toBeCloseTo(expected.depth, 10);
    expect(dd.days).toBe(expected.days);
  });
});

describe('statistics', () => {
  it.each([
    [0.5, 0],
    [0.975, 1.959964],
    [0.05, -1.644854],
  ])('normal quantile of %s is %s and the distribution function inverts it', (p, z) => {
    expect(normalQuantile(p)).toBeCloseTo(z, 4);
    expect(normalCdf(z)).toBeCloseTo(p, 5);
  });

  it('percentiles interpolate between sorted values', () => {
    expect([0, 25, 50, 100].map((p) => percentile([1, 2, 3, 5], p))).toEqual([1, 1.75, 2.5, 5]);
  });

  it.each([
    ['same order', [1, 2, 3, 4], [10, 20, 30, 40], 1],
    ['reversed', [1, 2, 3, 4], [4, 3, 2, 1], -1],
    ['no spread on one side', [1, 2, 3], [5, 5, 5], null],
  ])('rank correlation: %s', (_name, a, b, expected) => {
    expect(rankCorrelation(a, b)).toBe(expected);
  });

  it('a steady gain is near-certain skill, a coin flip around zero is not', () => {
    const steady = Array.from({ length: 250 }, (_, i) => 0.001 + (i % 2 ? 0.002 : -0.002));
    const flat = Array.from({ length: 250 }, (_, i) => (i % 2 ? 0.01 : -0.01));
    expect(probabilisticSharpe(steady)).toBeGreaterThan(0.99);
    expect(probabilisticSharpe(flat)).toBeCloseTo(0.5, 1);
  });

});

import { describe, expect, it } from 'vitest';
import type { HistoryBar } from '../../../contract';
import { atr, bandStd, ema, priorMax, priorMin, rsi, Series, sma } from './indicators';

const rounded = (line: (number | null)[]) => line.map((x) => (x === null ? null : Math.round(x * 1e9) / 1e9));
const bar = (h: number, l: number, c: number): HistoryBar => ({ t: '', o: c, h, l, c, v: 1 });

describe('indicators', () => {
  it.each([
    { name: 'sma over 3', got: sma([1, 2, 3, 4, 5], 3), want: [null, null, 2, 3, 4] },
    { name: 'ema over 3 seeds with the first mean', got: ema([1, 2, 3, 4, 5], 3), want: [null, null, 2, 3, 4] },
    { name: 'ema skips gaps before its seed', got: ema([null, 2, 4, 6], 2), want: [null, null, 3, 5] },
    { name: 'rsi of steady rises is 100', got: rsi([1, 2, 3, 4, 5, 6], 3).slice(3), want: [100, 100, 100] },
    { name: 'rsi of steady falls is 0', got: rsi([6, 5, 4, 3, 2, 1], 3).slice(3), want: [0, 0, 0] },
    { name: 'rsi of no change at all is 50', got: rsi([5, 5, 5, 5], 2).slice(2), want: [50, 50] },
    { name: 'rsi smooths rises and falls the Wilder way', got: rsi([10, 11, 10, 11, 10], 2).slice(2), want: [50, 75, 37.5] },
    { name: 'band width uses the population divisor', got: bandStd([1, 3, 1, 3], 2), want: [null, 1, 1, 1] },
    { name: 'the highest of the values before, the bar itself left out', got: priorMax([1, 5, 2, 3], 2), want: [null, null, 5, 5] },
    { name: 'the lowest of the values before', got: priorMin([4, 1, 2, 3], 2), want: [null, null, 1, 1] },
    // True ranges 2, 4 (a gap up over the close before), 3; Wilder's mean of the first two, then smoothed.
    { name: "Wilder's average true range", got: atr([bar(11, 9, 10), bar(12, 10, 11), bar(15, 13, 14), bar(16, 13, 15)], 2), want: [null, null, 3, 3] },
  ])('$name', ({ got, want }) => {
    expect(rounded(got)).toEqual(want);
  });
});

describe('a history and its lines', () => {
  const bars = Array.from({ length: 300 }, (_, i): HistoryBar => {
    const c = 100 + 10 * Math.sin(i / 7) + i / 10;
    return { t: `day-${String(i).padStart(3, '0')}`, o: c, h: c + 1, l: c - 1, c, v: 1000 };
  });

  it('a part cut from a longer history reads every line as the whole history gives it', () => {
    const whole = new Series(bars);
    const part = whole.tail(60);
    expect(part.bars).toEqual(bars.slice(-60));
    for (const line of [(s: Series) => s.rsi(14), (s: Series) => s.ema(26), (s: Series) => s.macdSignal(), (s: Series) => s.bollinger().upper, (s: Series) => s.returnStdev(21)]) {
      expect(line(part)).toEqual(line(whole).slice(-60));
    }
    // A history that merely starts later warms its lines up afresh: the cut one does not.
    expect(new Series(bars.slice(-60)).rsi(14)[20]).not.toBe(part.rsi(14)[20]);
  });

  it('finds a bar by its day', () => {
    const s = new Series(bars).tail(10);
    expect(s.indexOf('day-295')).toBe(5);
    expect(s.indexOf('day-001')).toBe(-1);
  });

  it('its rolling statistics of returns agree with the plain formulas', () => {
    const s = new Series(bars);
    const returns = bars.slice(-22).map((b, i, all) => (i === 0 ? null : b.c / all[i - 1]!.c - 1)).slice(1) as number[];
    const m = returns.reduce((a, b) => a + b, 0) / returns.length;
    const sd = Math.sqrt(returns.reduce((a, r) => a + (r - m) ** 2, 0) / (returns.length - 1));
    expect(s.returnMean(21).at(-1)).toBeCloseTo(m, 12);
    expect(s.returnStdev(21).at(-1)).toBeCloseTo(sd, 12);
    expect(s.returnStdev(21)[20]).toBeNull();
  });
});

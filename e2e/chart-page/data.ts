// Deterministic market-like data for the chart test page and the page benchmark.
import { mulberry32 as random } from '../../service/src/domain/random';
import type { ChartMark, ChartRow, ChartSeries, PriceLevel } from '../../web/core/charts';

export { random };

/** The first `count` weekdays from the start date, as yyyy-mm-dd. */
export function weekdays(start: string, count: number): string[] {
  const out: string[] = [];
  const d = new Date(`${start}T00:00:00Z`);
  while (out.length < count) {
    const day = d.getUTCDay();
    if (day !== 0 && day !== 6) out.push(d.toISOString().slice(0, 10));
    d.setUTCDate(d.getUTCDate() + 1);
  }
  return out;
}

function mean(xs: number[]): number {
  return xs.reduce((a, b) => a + b, 0) / xs.length;
}

/** Five years of daily bars with moving averages and Bollinger Bands. */
export function fiveYearsOfBars(): ChartRow[] {
  const next = random(7);
  const times = weekdays('2019-01-01', 5 * 261);
  const closes: number[] = [];
  let price = 100;
  return times.map((t, i) => {
    const o = price;
    const c = Math.max(5, o * (1 + (next() - 0.48) * 0.04));
    const h = Math.max(o, c) * (1 + next() * 0.015);
    const l = Math.min(o, c) * (1 - next() * 0.015);
    price = c;
    closes.push(c);
    const window = (n: number) => (i + 1 >= n ? closes.slice(i + 1 - n) : null);
    const w20 = window(20);
    const sd = w20 ? Math.sqrt(mean(w20.map((x) => (x - mean(w20)) ** 2))) : 0;
    const w50 = window(50);
    const w200 = window(200);
    return {
      t,
      o,
      h,
      l,
      c,
      v: Math.round(1e6 + next() * 4e6),
      sma20: w20 ? mean(w20) : null,
      sma50: w50 ? mean(w50) : null,
      sma200: w200 ? mean(w200) : null,
      bbu: w20 ? mean(w20) + 2 * sd : null,
      bbl: w20 ? mean(w20) - 2 * sd : null,
    };
  });
}

/** Trade marks spread over the bars, handed over out of date order as a page might. */
export function tradeMarks(rows: ChartRow[]): ChartMark[] {
  const marks: ChartMark[] = [];
  for (let i = 60; i < rows.length; i += 97) {
    const buy = (i / 97) % 2 < 1;
    marks.push({ t: rows[i]!.t, side: buy ? 'buy' : 'sell', text: buy ? undefined : i % 3 === 0 ? 'TP' : undefined });
  }
  return marks.reverse();
}

export function priceLevels(rows: ChartRow[]): PriceLevel[] {
  const last = rows[rows.length - 1]?.c ?? 100;
  return [
    { price: last * 0.92, kind: 'support' },
    { price: last * 0.85, kind: 'support' },
    { price: last * 1.07, kind: 'resistance' },
    { price: last * 1.15, kind: 'resistance' },
  ];
}

/** `count` series of `points` daily values each, as return fractions. */
export function manySeries(count: number, points: number): ChartSeries[] {
  const times = weekdays('2014-01-01', points);
  return Array.from({ length: count }, (_, k) => {
    const next = random(100 + k);
    let v = 0;
    return {
      name: `Strategy ${k + 1}`,
      area: k === 0,
      dashed: k === count - 1,
      color: k === count - 1 ? '--c7' : undefined,
      points: times.map((t) => {
        v += (next() - 0.49) * 0.02;
        return { t, v };
      }),
    };
  });
}

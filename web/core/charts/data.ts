// Turns page inputs into data the chart library accepts. The library insists on strictly
// rising times of one kind and on numeric values; anything else would throw (or, in the
// production build, draw garbage), so such entries are left out instead.
import type { Time } from 'lightweight-charts';
import type { ChartMark, ChartPoint, ChartRow, ChartTime, PriceLevel } from './types';

const DAY_TEXT = /^\d{4}-\d{2}-\d{2}$/;

/** Sort key of a chart time as the library reads it; null when the library would reject it. */
function timeKey(t: unknown): number | null {
  if (typeof t === 'number') return Number.isFinite(t) ? t : null;
  if (typeof t === 'string' && DAY_TEXT.test(t)) {
    const ms = Date.parse(t);
    return Number.isNaN(ms) ? null : ms / 1000;
  }
  return null;
}

export function isNum(x: unknown): x is number {
  return typeof x === 'number' && Number.isFinite(x);
}

// Date texts and second counts are both times to the library; it brands the numbers.
function asTime(t: ChartTime): Time {
  return t as Time;
}

/** Keeps the items, in the order given, whose time rises strictly and is of the first item's kind. */
function inTimeOrder<T>(items: readonly T[], timeOf: (item: T) => ChartTime): T[] {
  const kept: T[] = [];
  let last = -Infinity;
  let kind: string | null = null;
  for (const item of items) {
    const t = timeOf(item);
    const key = timeKey(t);
    if (key === null || key <= last) continue;
    if (kind === null) kind = typeof t;
    else if (typeof t !== kind) continue;
    last = key;
    kept.push(item);
  }
  return kept;
}

export interface CandleDatum {
  time: string;
  open: number;
  high: number;
  low: number;
  close: number;
}

export interface ValueDatum {
  time: Time;
  value: number;
}

export interface VolumeDatum extends ValueDatum {
  color: string;
}

/** Bars with an open and a close; a missing high or low is drawn without that wick. */
export function candleData(rows: readonly ChartRow[]): CandleDatum[] {
  const out: CandleDatum[] = [];
  for (const r of inTimeOrder(rows.filter((r) => isNum(r.o) && isNum(r.c)), (r) => r.t)) {
    const open = r.o as number;
    const close = r.c as number;
    out.push({
      time: r.t,
      open,
      high: isNum(r.h) ? r.h : Math.max(open, close),
      low: isNum(r.l) ? r.l : Math.min(open, close),
      close,
    });
  }
  return out;
}

export type RowField = 'sma20' | 'sma50' | 'sma200' | 'bbu' | 'bbl';

export function fieldData(rows: readonly ChartRow[], field: RowField): ValueDatum[] {
  return inTimeOrder(
    rows.filter((r) => isNum(r[field])),
    (r) => r.t,
  ).map((r) => ({ time: asTime(r.t), value: r[field] as number }));
}

/** Volume bars, coloured by the bar's direction (a missing open or close counts as 0). */
export function volumeData(rows: readonly ChartRow[], good: string, bad: string): VolumeDatum[] {
  return inTimeOrder(
    rows.filter((r) => isNum(r.v)),
    (r) => r.t,
  ).map((r) => ({
    time: asTime(r.t),
    value: r.v as number,
    color: (isNum(r.c) ? r.c : 0) >= (isNum(r.o) ? r.o : 0) ? good : bad,
  }));
}

export function pointData(points: readonly ChartPoint[]): ValueDatum[] {
  return inTimeOrder(
    points.filter((p) => isNum(p.v)),
    (p) => p.t,
  ).map((p) => ({ time: asTime(p.t), value: p.v as number }));
}

/** Marks with a usable date, sorted by their date text. */
export function sortedMarks(marks: readonly ChartMark[]): ChartMark[] {
  return marks
    .filter((m) => typeof m.t === 'string' && timeKey(m.t) !== null)
    .sort((a, b) => (a.t < b.t ? -1 : a.t > b.t ? 1 : 0));
}

export function usableLevels(levels: readonly PriceLevel[]): PriceLevel[] {
  return levels.filter((l) => isNum(l.price));
}

// Made-up but repeatable market data: the same symbol and end date always give the same
// bars, so every feature of the stand-in (analysis, lab, home, screener) tells one story.
import type { HistoryBar } from '../../contract';

/** A generator of numbers in [0, 1) fixed by a text seed (FNV-1a into mulberry32). */
export function seededRandom(seed: string): () => number {
  let h = 0x811c9dc5;
  for (let i = 0; i < seed.length; i++) {
    h ^= seed.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  let a = h >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A standard normal draw from two uniform ones. */
export function gaussian(random: () => number): number {
  const u = Math.max(random(), 1e-12);
  return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * random());
}

/** "YYYY-MM-DD" of a time in UTC. */
export function isoDate(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}

/** The last `count` weekdays up to and including the day of `endMs`, oldest first. */
export function weekdays(count: number, endMs: number): string[] {
  const days: string[] = [];
  const day = new Date(isoDate(endMs) + 'T00:00:00Z');
  while (days.length < count) {
    const dow = day.getUTCDay();
    if (dow !== 0 && dow !== 6) days.push(isoDate(day.getTime()));
    day.setUTCDate(day.getUTCDate() - 1);
  }
  return days.reverse();
}

/** A made-up daily bar has the shape the price-history route sends. */
export type Bar = HistoryBar;

const round2 = (x: number) => Math.round(x * 100) / 100;

/** The whole market's return on one day: every symbol moves partly with it. */
function marketReturn(day: string): number {
  return 0.0003 + gaussian(seededRandom(`market:${day}`)) * 0.009;
}

/**
 * Daily bars of a symbol: its own drift and noise on top of the market's move of the day, with
 * its level, volatility and market sensitivity fixed by the symbol.
 */
export function dailyBars(symbol: string, count: number, endMs: number): Bar[] {
  const random = seededRandom(`bars:${symbol}`);
  const start = 20 + random() * 480;
  const drift = (random() - 0.45) * 0.0008;
  const vol = 0.006 + random() * 0.016;
  const beta = 0.5 + random();
  const baseVolume = 2e5 + random() * 3e7;
  const days = weekdays(count, endMs);
  let close = start;
  return days.map((t) => {
    const r = seededRandom(`bar:${symbol}:${t}`);
    const open = close * (1 + gaussian(r) * vol * 0.3);
    close = Math.max(0.5, open * (1 + drift + beta * marketReturn(t) + gaussian(r) * vol));
    const high = Math.max(open, close) * (1 + r() * vol);
    const low = Math.min(open, close) * (1 - r() * vol);
    return { t, o: round2(open), h: round2(high), l: round2(low), c: round2(close), v: Math.round(baseVolume * (0.5 + r())) };
  });
}

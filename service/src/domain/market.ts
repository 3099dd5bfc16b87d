// The made-up market. Every listed symbol has one daily history anchored to the calendar: it starts
// on FIRST_DAY and moves day by day with its own drift and noise on top of the whole market's move
// of the day, so a symbol's bar on a day is the same whoever asks and however far back they look.
// Histories and their indicator lines are kept once computed.
//
// Which tickers have data: those in the listings, and no other (case and surrounding blanks do not
// matter). Foreign listings have bars but no quote; recent listings only their last few hundred bars.
import type { HistoryBar, IndexQuotes, IndexRange, PriceHistory, Quote } from '../../../contract';
import { HttpError } from '../errors';
import { addDays, isWeekday, marketDay } from './calendar';
import { Series } from './indicators';
import { FOREIGN_LISTINGS, INDEX_FUNDS, LISTED, RECENT_LISTINGS, type Character } from './listings';
import { gaussian, seededRandom } from './random';
import { round2 } from './stats';

export type Bar = HistoryBar;

/** Every made-up history starts on this day. */
export const FIRST_DAY = '2010-01-04';
/** A symbol's price level is set on this day; the path before and after it follows from its moves. */
const LEVEL_DAY = '2025-01-02';

/** A ticker as people write one: 1 to 5 letters, then maybe a class or market suffix (BRK.B, SHOP.TO). */
const TICKER = /^[A-Z]{1,5}(?:[.-][A-Z]{1,2})?$/;

/** The ticker as the service spells it, or null when the text cannot be a ticker at all. */
export function spellTicker(text: string): string | null {
  const ticker = text.trim().toUpperCase();
  return TICKER.test(ticker) ? ticker : null;
}

/** The ticker as the service spells it, or null when the market has no data for it. */
export function knownTicker(text: string): string | null {
  const ticker = spellTicker(text);
  return ticker !== null && LISTED.has(ticker) ? ticker : null;
}

// ---------------------------------------------------------------------------
// The paths.

/** Weekdays from FIRST_DAY on, as far as anyone has asked; a day's index is its place in every path. */
const DAYS: string[] = [FIRST_DAY];

function daysUpTo(day: string): number {
  while (DAYS[DAYS.length - 1]! < day) {
    let next = addDays(DAYS[DAYS.length - 1]!, 1);
    while (!isWeekday(next)) next = addDays(next, 1);
    DAYS.push(next);
  }
  // The last weekday on or before the day.
  let lo = 0;
  let hi = DAYS.length - 1;
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    if (DAYS[mid]! <= day) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

const MARKET_MOVES = new Map<string, number>();

/** The whole market's log return on one day: every symbol moves partly with it. */
function marketMove(day: string): number {
  let move = MARKET_MOVES.get(day);
  if (move === undefined) {
    move = 0.0003 + gaussian(seededRandom(`market:${day}`)) * 0.009;
    MARKET_MOVES.set(day, move);
  }
  return move;
}

interface Path {
  character: Character;
  random: () => number;
  /** Unscaled open, high, low, close and volume per day. */
  raw: [number, number, number, number, number][];
  scale: number;
  bars: Bar[];
}

/** A map that forgets what was used least lately beyond its size. */
class Recent<V> {
  private readonly map = new Map<string, V>();
  constructor(private readonly size: number) {}

  get(key: string, make: () => V): V {
    let value = this.map.get(key);
    if (value === undefined) value = make();
    else this.map.delete(key);
    this.map.set(key, value);
    if (this.map.size > this.size) this.map.delete(this.map.keys().next().value as string);
    return value;
  }
}

const PATHS = new Recent<Path>(160);
const SERIES = new Recent<Series>(100);

function characterOf(symbol: string, random: () => number): Character {
  const own = {
    level: 20 + random() * 480,
    drift: (random() - 0.45) * 0.0006,
    vol: 0.006 + random() * 0.016,
    beta: 0.5 + random(),
    volume: 2e5 + random() * 3e7,
  };
  return Object.hasOwn(INDEX_FUNDS, symbol) ? INDEX_FUNDS[symbol]! : own;
}

/** Draws the unscaled days up to index `upTo`. */
function extendRaw(path: Path, upTo: number): void {
  const { character: c, random, raw } = path;
  for (let k = raw.length; k <= upTo; k++) {
    const before = raw[k - 1]?.[3] ?? 1;
    const open = before * Math.exp(0.3 * c.vol * gaussian(random));
    const close = open * Math.exp(c.drift + c.beta * marketMove(DAYS[k]!) + c.vol * gaussian(random));
    const high = Math.max(open, close) * (1 + random() * c.vol);
    const low = Math.min(open, close) * (1 - random() * c.vol);
    raw.push([open, high, low, close, c.volume * (0.5 + random())]);
  }
}

function pathOf(symbol: string, upTo: number): Path {
  const path = PATHS.get(symbol, () => {
    const random = seededRandom(`bars:${symbol}`);
    const made: Path = { character: characterOf(symbol, random), random, raw: [], scale: 1, bars: [] };
    // Drawn as far as the level day first, so the scale is known before any bar is made.
    const level = daysUpTo(LEVEL_DAY);
    extendRaw(made, level);
    made.scale = made.character.level / made.raw[level]![3];
    return made;
  });
  extendRaw(path, upTo);
  for (let k = path.bars.length; k < path.raw.length; k++) {
    const [o, h, l, c, v] = path.raw[k]!;
    const s = path.scale;
    path.bars.push({ t: DAYS[k]!, o: round2(o * s), h: round2(h * s), l: round2(l * s), c: round2(c * s), v: Math.round(v) });
  }
  return path;
}

const NO_BARS = new Series([]);

/**
 * The daily history of a ticker up to the market's day at `endMs`: from FIRST_DAY, or from its
 * listing for a recent listing; none for a symbol not listed. Its lines are computed once and kept.
 */
export function seriesOf(symbol: string, endMs: number): Series {
  if (!LISTED.has(symbol)) return NO_BARS;
  const day = marketDay(endMs);
  return SERIES.get(`${symbol}@${day}`, () => {
    const last = daysUpTo(day);
    const bars = pathOf(symbol, last).bars.slice(0, last + 1);
    const listed = Object.hasOwn(RECENT_LISTINGS, symbol) ? RECENT_LISTINGS[symbol]! : null;
    return new Series(listed === null ? bars : bars.slice(-listed));
  });
}

/** The last `count` daily bars of a symbol up to the market's day at `endMs`. */
export function dailyBars(symbol: string, count: number, endMs: number): Bar[] {
  return seriesOf(symbol, endMs).bars.slice(-count) as Bar[];
}

/** A symbol's close on a day, or null when it has no bar that day. */
export function closeOn(symbol: string, day: string, nowMs: number): number | null {
  const s = seriesOf(symbol, nowMs);
  const at = s.indexOf(day);
  return at < 0 ? null : s.closes[at]!;
}

/** The made-up price now: the latest close. */
export function lastClose(symbol: string, nowMs: number): number {
  return seriesOf(symbol, nowMs).closes.at(-1) ?? 0;
}

// ---------------------------------------------------------------------------
// Quotes and histories, on the same bars.

function dayChange(symbol: string, nowMs: number): { price: number; change_pct: number } {
  const closes = seriesOf(symbol, nowMs).closes;
  const price = closes.at(-1) ?? 0;
  const before = closes.at(-2) ?? price;
  return { price, change_pct: round2((price / before - 1) * 100) };
}

/** The latest made-up price and the day's change, on the same bars as everything else. */
export function stockQuote(text: string, nowMs: number): Quote {
  const ticker = knownTicker(text);
  if (ticker === null) return { error: 'unknown_symbol' };
  if (FOREIGN_LISTINGS.includes(ticker)) return { error: 'unsupported_exchange' };
  const exchange = seededRandom(`exchange:${ticker}`)() < 0.55 ? 'NASDAQ' : 'NYSE';
  return { ...dayChange(ticker, nowMs), exchange };
}

export function indexQuotes(nowMs: number): IndexQuotes {
  return Object.fromEntries(Object.keys(INDEX_FUNDS).map((symbol) => [symbol, dayChange(symbol, nowMs)]));
}

export const RANGE_BARS: Readonly<Record<IndexRange, number>> = { '1mo': 21, '6mo': 126, '1y': 252 };

/** A listed symbol's last bars; an unlisted one is refused as not found. */
export function priceHistory(text: string, range: IndexRange, nowMs: number): PriceHistory {
  const symbol = knownTicker(text);
  if (symbol === null) throw new HttpError(404, `No price data for "${text.trim().slice(0, 24)}".`);
  return { symbol, bars: dailyBars(symbol, RANGE_BARS[range], nowMs) };
}

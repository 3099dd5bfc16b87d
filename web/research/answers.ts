// Readers for the news and market answers. A field of the wrong kind would otherwise reach the
// page as an object React cannot draw, or a list that cannot be walked, and blank the page; a
// reader turns it into the record's own "missing" (empty text, empty list, NaN) instead. An
// answer that is not an object at all, or a list answer without its list, fails with a sentence
// the page can show.
import { UnreadableAnswer } from '../core/api';
import type {
  HistoryBar,
  IndexQuote,
  IndexQuotes,
  IntelItem,
  IntelSource,
  MarketCalendar,
  NewsFeed,
  NewsFeedItem,
  NewsOutlet,
  NewsSignal,
  NewsSummary,
  PriceHistory,
  ScreenerAnswer,
  ScreenerPresets,
  ScreenerRow,
  StockAnalysis,
  StockIntel,
  Watchlist,
  WorldNews,
  WorldNewsItem,
} from '../../contract';

type Fields = Record<string, unknown>;

function isFields(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function fields(value: unknown): Fields {
  if (!isFields(value)) throw new UnreadableAnswer();
  return value;
}

const text = (x: unknown): string => (typeof x === 'string' ? x : typeof x === 'number' ? String(x) : '');
const optionalText = (x: unknown): string | undefined => (typeof x === 'string' ? x : undefined);
const textOrNull = (x: unknown): string | null => (typeof x === 'string' ? x : null);
const num = (x: unknown): number => (typeof x === 'number' ? x : Number.NaN);
const numOrNull = (x: unknown): number | null => (typeof x === 'number' && Number.isFinite(x) ? x : null);
const count = (x: unknown): number => (typeof x === 'number' && Number.isFinite(x) ? x : 0);

function list<T>(x: unknown, read: (item: Fields) => T): T[] {
  return Array.isArray(x) ? x.filter(isFields).map(read) : [];
}

/** The list an answer is about: without it (an empty body) the answer says nothing, not "none". */
function mainList<T>(x: unknown, read: (item: Fields) => T): T[] {
  if (!Array.isArray(x)) throw new UnreadableAnswer();
  return list(x, read);
}

/** A map of entries in the answer's order; entries of the wrong kind are left out. */
function entries<T>(x: unknown, read: (value: unknown) => T | undefined): Record<string, T> {
  const out: Record<string, T> = {};
  if (!isFields(x)) return out;
  for (const [key, value] of Object.entries(x)) {
    const entry = read(value);
    if (entry !== undefined) out[key] = entry;
  }
  return out;
}

function summary(x: unknown): NewsSummary {
  const s = isFields(x) ? x : {};
  return { count: count(s.count), mean_score: num(s.mean_score) };
}

// ---------------------------------------------------------------------------
// News.

export function readWorldNews(answer: unknown): WorldNews {
  const a = fields(answer);
  const items = mainList(
    a.items,
    (i): WorldNewsItem => ({
      link: text(i.link),
      image: textOrNull(i.image),
      source: text(i.source),
      published: optionalText(i.published),
      title: text(i.title),
      summary: text(i.summary),
      score: num(i.score),
    }),
  );
  const sources = list(a.sources, (s): NewsOutlet => ({ name: text(s.name), ok: s.ok === true, items: count(s.items) }));
  const regions = isFields(a.regions) ? entries(a.regions, (label) => (typeof label === 'string' ? label : undefined)) : undefined;
  return { items, summary: summary(a.summary), sources, regions, note: optionalText(a.note) };
}

export function readNewsFeed(answer: unknown): NewsFeed {
  const a = fields(answer);
  const items = mainList(
    a.items,
    (i): NewsFeedItem => ({
      title: text(i.title),
      source: text(i.source),
      published: optionalText(i.published),
      score: num(i.score),
      symbol: text(i.symbol),
    }),
  );
  return { items, summary: summary(a.summary), note: optionalText(a.note) };
}

export function readStockIntel(answer: unknown): StockIntel {
  const a = fields(answer);
  const counts = isFields(a.counts) ? a.counts : {};
  const sentiment = isFields(a.sentiment) ? a.sentiment : {};
  return {
    ticker: text(a.ticker),
    counts: { news: count(counts.news), social: count(counts.social) },
    sentiment: {
      label: text(sentiment.label),
      weighted_score: numOrNull(sentiment.weighted_score),
      positive: count(sentiment.positive),
      negative: count(sentiment.negative),
      neutral: count(sentiment.neutral),
      caveat: text(sentiment.caveat),
    },
    sources: entries(a.sources, (s): IntelSource | undefined =>
      isFields(s) ? { ok: s.ok === true, items: count(s.items), error: text(s.error) } : undefined,
    ),
    by_event: entries(a.by_event, (n) => (typeof n === 'number' ? n : undefined)),
    items: mainList(
      a.items,
      (i): IntelItem => ({
        title: text(i.title),
        url: textOrNull(i.url),
        verified: i.verified !== false,
        source: text(i.source),
        event: text(i.event),
        sentiment: text(i.sentiment),
        relevance: num(i.relevance),
        reliability: num(i.reliability),
        published: textOrNull(i.published),
      }),
    ),
    note: optionalText(a.note),
  };
}

export function readNewsSignal(answer: unknown): NewsSignal {
  const a = fields(answer);
  return { blocks_buys: a.blocks_buys === true, reason: textOrNull(a.reason), event_risk_mentions: count(a.event_risk_mentions) };
}

// ---------------------------------------------------------------------------
// Market.

export function readIndexQuotes(answer: unknown): IndexQuotes {
  return entries(fields(answer), (q): IndexQuote | undefined =>
    isFields(q)
      ? {
          price: numOrNull(q.price) ?? undefined,
          change_pct: numOrNull(q.change_pct) ?? undefined,
          error: optionalText(q.error),
        }
      : undefined,
  );
}

export function readMarketCalendar(answer: unknown): MarketCalendar {
  const a = fields(answer);
  return {
    open_now: a.open_now === true,
    trading_day: a.trading_day === true,
    holiday: textOrNull(a.holiday),
    close: text(a.close),
    early_close: a.early_close === true,
    next_trading_day: text(a.next_trading_day),
    upcoming_holidays: list(a.upcoming_holidays, (h) => ({ date: text(h.date), name: text(h.name) })),
  };
}

export function readPriceHistory(answer: unknown): PriceHistory {
  const a = fields(answer);
  const bars = list(a.bars, (b): HistoryBar => ({ t: text(b.t), o: num(b.o), h: num(b.h), l: num(b.l), c: num(b.c), v: num(b.v) }));
  return { symbol: text(a.symbol), bars };
}

export function readScreenerPresets(answer: unknown): ScreenerPresets {
  return entries(fields(answer), (d) => (typeof d === 'string' ? d : undefined));
}

export function readScreenerAnswer(answer: unknown): ScreenerAnswer {
  const a = fields(answer);
  const results = mainList(
    a.results,
    (r): ScreenerRow => ({
      symbol: text(r.symbol),
      price: num(r.price),
      return_1m_pct: num(r.return_1m_pct),
      return_6m_pct: num(r.return_6m_pct),
      rsi14: num(r.rsi14),
      volatility_ann_pct: num(r.volatility_ann_pct),
      dist_52w_high_pct: num(r.dist_52w_high_pct),
    }),
  );
  return { results, note: text(a.note) };
}

// ---------------------------------------------------------------------------
// Check a stock.

/**
 * An analysis the page can draw: a report, or the service's note on why there is none. Anything
 * else (an empty answer) fails, so the page shows a sentence instead of an empty warning box.
 */
export function readStockAnalysis(answer: unknown): StockAnalysis {
  const a = fields(answer);
  if (a.ok === false && typeof a.note === 'string') return answer as StockAnalysis;
  if (a.ok === true && typeof a.symbol === 'string') return answer as StockAnalysis;
  throw new UnreadableAnswer();
}

// ---------------------------------------------------------------------------
// My stocks.

/** The lists, each with its name and tickers; an answer that is not a list fails. */
export function readWatchlists(answer: unknown): Watchlist[] {
  if (!Array.isArray(answer)) throw new UnreadableAnswer();
  return answer.filter(isFields).flatMap((w): Watchlist[] => {
    const id = w.id;
    if (typeof id !== 'string' && typeof id !== 'number') return [];
    const symbols = Array.isArray(w.symbols) ? w.symbols.filter((t): t is string => typeof t === 'string') : [];
    return [{ id, name: text(w.name), symbols }];
  });
}

export function readCreatedWatchlist(answer: unknown): Watchlist {
  const [created] = readWatchlists([answer]);
  if (!created) throw new UnreadableAnswer();
  return created;
}

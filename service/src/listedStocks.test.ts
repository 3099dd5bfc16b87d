// The market knows a fixed list of stocks. A listed ticker has data on every data route; any other
// well-formed ticker has none anywhere, and each route says so in its own way rather than making
// figures up.
import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { BacktestResult, NewsFeed, NewsSignal, PriceHistory, Quotes, StockAnalysis, StockIntel, Strategy, Watchlist } from '../../contract';
import { call, signedInServer, STRATEGY_DRAFT } from './testing';

const KNOWN = 'KO';
const UNKNOWN = 'ZZZQX';
/** Event kinds whose headlines count as event risk for the news check. */
const RISK_EVENTS = new Set(['guidance_cut', 'legal_regulatory', 'share_offering']);

let app: FastifyInstance;
let token: string;

beforeEach(async () => {
  ({ app, token } = await signedInServer());
});

afterEach(() => app.close());

interface Answer {
  status: number;
  body: unknown;
}

async function ask(url: string, method: 'GET' | 'POST' = 'GET', body?: unknown): Promise<Answer> {
  const answer = await call(app, { method, url, token, body });
  return { status: answer.statusCode, body: answer.json() };
}

/** Answered with the record when the status is the one expected. */
function record<T>(answer: Answer, status = 200): T {
  expect(answer.status, JSON.stringify(answer.body)).toBe(status);
  return answer.body as T;
}

const labRequest = (symbols: string[]) => ({
  strategy: 'morlesk_core',
  symbols,
  range: '1y',
  initial_capital: 100_000,
  cost_bps: 1,
  slippage_bps: 5,
  risk_per_trade_pct: 1,
  params: {},
});

interface Route {
  name: string;
  ask: (ticker: string) => Promise<Answer>;
  known: (answer: Answer) => void;
  unknown: (answer: Answer) => void;
}

const ROUTES: Route[] = [
  {
    name: 'the analysis',
    ask: (t) => ask(`/api/v1/quant/analyze/${t}`),
    known: (a) => expect(record<StockAnalysis>(a)).toMatchObject({ ok: true, symbol: KNOWN }),
    unknown: (a) => expect(record(a)).toEqual({ ok: false, note: `No price data for "${UNKNOWN}". Check the ticker (US stocks, such as AAPL or BRK.B).` }),
  },
  {
    name: 'the quotes',
    ask: (t) => ask(`/api/v1/market/quotes?symbols=${t}`),
    known: (a) => {
      const quote = record<Quotes>(a)[KNOWN];
      expect(quote?.price).toBeGreaterThan(0);
      expect(quote?.error).toBeUndefined();
    },
    unknown: (a) => expect(record<Quotes>(a)[UNKNOWN]).toEqual({ error: 'unknown_symbol' }),
  },
  {
    name: 'the price history',
    ask: (t) => ask(`/api/v1/market/history/${t}?range=1mo`),
    known: (a) => {
      const history = record<PriceHistory>(a);
      expect(history.symbol).toBe(KNOWN);
      expect(history.bars).toHaveLength(21);
    },
    unknown: (a) => expect(record(a, 404)).toEqual({ detail: `No price data for "${UNKNOWN}".` }),
  },
  {
    name: 'the intelligence',
    ask: (t) => ask(`/api/v1/intel/${t}`),
    known: (a) => {
      const intel = record<StockIntel>(a);
      expect(intel.items.length).toBeGreaterThan(0);
      expect(intel.sentiment.weighted_score).not.toBeNull();
    },
    unknown: (a) => {
      const intel = record<StockIntel>(a);
      expect(intel).toMatchObject({ ticker: UNKNOWN, items: [], by_event: {}, counts: { news: 0, social: 0 } });
      expect(intel.sentiment).toMatchObject({ label: 'no data', weighted_score: null, positive: 0, negative: 0, neutral: 0 });
    },
  },
  {
    name: 'the news check, beside the intelligence it reads',
    ask: async (t) => {
      const intel = record<StockIntel>(await ask(`/api/v1/intel/${t}`));
      const signal = record<NewsSignal>(await ask(`/api/v1/newsfeed/signal/${t}`));
      return { status: 200, body: { intel, signal } };
    },
    known: (a) => {
      const { intel, signal } = a.body as { intel: StockIntel; signal: NewsSignal };
      expect(signal.event_risk_mentions).toBe(intel.items.filter((i) => RISK_EVENTS.has(i.event)).length);
    },
    unknown: (a) => expect((a.body as { signal: NewsSignal }).signal).toEqual({ blocks_buys: false, reason: null, event_risk_mentions: 0 }),
  },
  {
    name: 'a watchlist, its quotes and its headlines',
    ask: async (t) => {
      const list = record<Watchlist>(await ask('/api/v1/watchlists', 'POST', { name: 'Mine', symbols: [t.toLowerCase()] }), 201);
      const quotes = record<Quotes>(await ask(`/api/v1/market/quotes?symbols=${list.symbols.join(',')}`));
      const feed = record<NewsFeed>(await ask('/api/v1/newsfeed?scope=mine'));
      return { status: 200, body: { list, quotes, feed } };
    },
    known: (a) => {
      const { list, quotes, feed } = a.body as { list: Watchlist; quotes: Quotes; feed: NewsFeed };
      expect(list.symbols).toEqual([KNOWN]);
      expect(quotes[KNOWN]?.price).toBeGreaterThan(0);
      expect(feed.items.length).toBeGreaterThan(0);
      expect(feed.items.every((i) => i.symbol === KNOWN)).toBe(true);
    },
    unknown: (a) => {
      const { list, quotes, feed } = a.body as { list: Watchlist; quotes: Quotes; feed: NewsFeed };
      expect(list.symbols).toEqual([UNKNOWN]);
      expect(quotes[UNKNOWN]).toEqual({ error: 'unknown_symbol' });
      expect(feed.items).toEqual([]);
    },
  },
  {
    name: 'a lab backtest of it alone',
    ask: (t) => ask('/api/v1/quant/backtest', 'POST', labRequest([t])),
    known: (a) => expect(record<BacktestResult>(a).title).toBe(`Morlesk Core on ${KNOWN}`),
    unknown: (a) => expect(record(a, 422)).toEqual({ detail: { error: 'no_data' } }),
  },
  {
    name: 'a lab backtest of it beside AAPL',
    ask: (t) => ask('/api/v1/quant/backtest', 'POST', labRequest([t, 'AAPL'])),
    known: (a) => {
      const result = record<BacktestResult>(a);
      expect(result.title).toBe(`Morlesk Core on ${KNOWN}, AAPL`);
      expect(result.data_quality?.[KNOWN]?.warnings ?? []).toEqual([]);
    },
    unknown: (a) => {
      const result = record<BacktestResult>(a);
      expect(result.title).toBe('Morlesk Core on AAPL');
      expect(result.data_quality?.[UNKNOWN]?.warnings).toEqual(['not a ticker this service knows; left out.']);
    },
  },
  {
    name: "a saved strategy's backtest",
    ask: async (t) => {
      const created = record<Strategy>(await ask('/api/v1/strategies', 'POST', { ...STRATEGY_DRAFT, symbols: [t] }), 201);
      return ask(`/api/v1/strategies/${encodeURIComponent(String(created.id))}/backtest`, 'POST');
    },
    known: (a) => {
      const s = record<Strategy>(a);
      expect(s.symbols).toEqual([KNOWN]);
      expect(s.last_backtest?.gate.reasons).not.toContain('None of its stocks has enough price history to test.');
    },
    unknown: (a) => {
      const s = record<Strategy>(a);
      expect(s.symbols).toEqual([UNKNOWN]);
      expect(s.last_backtest?.summary.trades).toBe(0);
      expect(s.last_backtest?.gate).toMatchObject({ passed: false });
      expect(s.last_backtest?.gate.reasons).toContain('None of its stocks has enough price history to test.');
    },
  },
];

const CASES = ROUTES.flatMap((r) => [[KNOWN, r.name, r.ask, r.known] as const, [UNKNOWN, r.name, r.ask, r.unknown] as const]);

describe(`the data routes on a listed ticker (${KNOWN}) and one the market does not know (${UNKNOWN})`, () => {
  it.each(CASES)('%s: %s', async (ticker, _name, askFor, check) => {
    check(await askFor(ticker));
  });
});

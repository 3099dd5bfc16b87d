// One stock's data: the full analysis behind Check a stock and the quotes behind My stocks.
//
// Which tickers have data (the stand-in has no exchange feed, so it decides by the ticker alone):
// - a ticker is 1 to 5 letters, optionally followed by a class or market suffix of one or two
//   letters after a point or hyphen (BRK.B, SHOP.TO); case and surrounding blanks do not matter;
// - anything else, and the few names in UNLISTED, has no data: the analysis answers ok: false with
//   a note, and the quote carries the error "unknown_symbol";
// - suffixes of foreign markets (FOREIGN_SUFFIXES) are analysed, but their quotes carry the error
//   "unsupported_exchange", since the quote feed serves US exchanges only;
// - RECENT_LISTINGS have a short history, so parts of the analysis are missing or warming up;
//   every other ticker has five years of made-up daily bars.
import type { FastifyPluginAsync } from 'fastify';
import type { Quote, Quotes, StockAnalysis } from '../../../contract';
import { analyzeBars, HISTORY_BARS } from '../analysis';
import { requireUser } from '../guards';
import { dailyBars, seededRandom } from '../synthetic';

const TICKER = /^[A-Z]{1,5}(?:[.-][A-Z]{1,2})?$/;
export const UNLISTED = new Set(['NONE', 'NULL', 'TEST', 'XXXX', 'ZZZZ']);
export const RECENT_LISTINGS: Record<string, number> = { NEWCO: 180, IPOX: 300 };
const FOREIGN_SUFFIXES = new Set(['L', 'TO', 'DE', 'PA', 'HK', 'AX', 'T']);
/** Quotes asked for at once; the page asks for at most 25. */
const MAX_QUOTES = 50;

/** The ticker as the service spells it, or null when the stand-in has no data for it. */
export function knownTicker(text: string): string | null {
  const ticker = text.trim().toUpperCase();
  return TICKER.test(ticker) && !UNLISTED.has(ticker) ? ticker : null;
}

export function historyBars(ticker: string): number {
  return RECENT_LISTINGS[ticker] ?? HISTORY_BARS;
}

export function stockAnalysis(text: string, nowMs: number): StockAnalysis {
  const ticker = knownTicker(text);
  if (ticker === null) {
    const shown = text.trim().slice(0, 24);
    return { ok: false, note: `No price data for "${shown}". Check the ticker (US stocks, such as AAPL or BRK.B).` };
  }
  return analyzeBars(ticker, historyBars(ticker), nowMs);
}

/** The latest made-up price with a small move through the day, on the same bars as the analysis. */
export function stockQuote(text: string, nowMs: number): Quote {
  const ticker = knownTicker(text);
  if (ticker === null) return { error: 'unknown_symbol' };
  const suffix = /[.-]([A-Z]+)$/.exec(ticker)?.[1];
  if (suffix && FOREIGN_SUFFIXES.has(suffix)) return { error: 'unsupported_exchange' };
  const bars = dailyBars(ticker, historyBars(ticker), nowMs);
  const today = bars[bars.length - 1]!;
  const before = bars[bars.length - 2] ?? today;
  const wiggle = 0.004 * Math.sin(nowMs / 600_000 + ticker.length);
  const price = Math.round(today.c * (1 + wiggle) * 100) / 100;
  const exchange = seededRandom(`exchange:${ticker}`)() < 0.55 ? 'NASDAQ' : 'NYSE';
  return { price, change_pct: Math.round((price / before.c - 1) * 10_000) / 100, exchange };
}

export const stockRoutes: FastifyPluginAsync = async (app) => {
  app.get<{ Params: { symbol: string } }>(
    '/api/v1/quant/analyze/:symbol',
    { schema: { params: { type: 'object', properties: { symbol: { type: 'string', minLength: 1, maxLength: 64 } }, required: ['symbol'] } } },
    async (request): Promise<StockAnalysis> => {
      requireUser(request);
      return stockAnalysis(request.params.symbol, app.service.now());
    },
  );

  app.get<{ Querystring: { symbols: string } }>(
    '/api/v1/market/quotes',
    { schema: { querystring: { type: 'object', properties: { symbols: { type: 'string', maxLength: 2000 } }, required: ['symbols'] } } },
    async (request): Promise<Quotes> => {
      requireUser(request);
      const wanted = [...new Set(request.query.symbols.split(',').filter((s) => s.trim() !== ''))].slice(0, MAX_QUOTES);
      // fromEntries makes every ticker an own key, even one spelt "__proto__".
      return Object.fromEntries(wanted.map((symbol) => [symbol, stockQuote(symbol, app.service.now())]));
    },
  );
};

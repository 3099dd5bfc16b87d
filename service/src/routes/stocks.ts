// One stock's data: the full analysis behind Check a stock and the quotes behind My stocks.
import * as v from 'valibot';
import { Quotes, StockAnalysis } from '../../../contract';
import { stockAnalysis } from '../domain/analysis';
import { stockQuote } from '../domain/market';
import { textOf, type Routes } from '../schema';

/** Quotes asked for at once; the page asks for at most 25. */
const MAX_QUOTES = 50;

const analyzeParams = v.object({ symbol: textOf(64, 1) });
const quotesQuery = v.object({ symbols: textOf(2000) });

export const stockRoutes: Routes = async (app) => {
  const signedIn = { guard: 'user' } as const;

  app.get('/api/v1/quant/analyze/:symbol', { config: signedIn, schema: { params: analyzeParams, response: { 200: StockAnalysis } } }, async (request) =>
    stockAnalysis(request.params.symbol, app.service.now()),
  );

  app.get('/api/v1/market/quotes', { config: signedIn, schema: { querystring: quotesQuery, response: { 200: Quotes } } }, async (request) => {
    const wanted = [...new Set(request.query.symbols.split(',').filter((s) => s.trim() !== ''))].slice(0, MAX_QUOTES);
    // fromEntries makes every ticker an own key, even one spelt "__proto__".
    return Object.fromEntries(wanted.map((symbol) => [symbol, stockQuote(symbol, app.service.now())]));
  });
};

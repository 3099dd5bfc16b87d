// One stock's data: the full analysis behind Check a stock and the quotes behind My stocks.
import type { FastifyPluginAsync } from 'fastify';
import type { Quotes, StockAnalysis } from '../../../contract';
import { stockAnalysis } from '../domain/analysis';
import { stockQuote } from '../domain/market';
import { requireUser } from '../guards';

/** Quotes asked for at once; the page asks for at most 25. */
const MAX_QUOTES = 50;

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

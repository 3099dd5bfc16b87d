// News routes: per-stock intelligence and the bot's news check, world finance news by region, the
// market wire and the watchlists' headlines.
import type { FastifyPluginAsync } from 'fastify';
import type { NewsFeed, NewsFeedScope, NewsSignal, StockIntel, WorldNews } from '../../../contract';
import { marketWire, newsSignal, stockIntel, watchedSymbols, watchlistFeed, worldNews } from '../domain/news';
import { requireUser } from '../guards';

const TICKER_PATTERN = '^[A-Za-z0-9][A-Za-z0-9.-]{0,7}$';

// ---------------------------------------------------------------------------
// Routes.

const tickerParams = {
  type: 'object',
  required: ['ticker'],
  properties: { ticker: { type: 'string', pattern: TICKER_PATTERN } },
} as const;

export const newsRoutes: FastifyPluginAsync = async (app) => {
  app.get<{ Params: { ticker: string } }>('/api/v1/intel/:ticker', { schema: { params: tickerParams } }, async (request): Promise<StockIntel> => {
    requireUser(request);
    return stockIntel(request.params.ticker.toUpperCase(), app.service.now());
  });

  app.get<{ Params: { ticker: string } }>(
    '/api/v1/newsfeed/signal/:ticker',
    { schema: { params: tickerParams } },
    async (request): Promise<NewsSignal> => {
      requireUser(request);
      return newsSignal(request.params.ticker.toUpperCase(), app.service.now());
    },
  );

  app.get<{ Querystring: { region: string; q: string; limit: number } }>(
    '/api/v1/newsfeed/world',
    {
      schema: {
        querystring: {
          type: 'object',
          properties: {
            region: { type: 'string', default: 'all', maxLength: 40 },
            q: { type: 'string', default: '', maxLength: 80 },
            limit: { type: 'integer', minimum: 1, maximum: 100, default: 48 },
          },
        },
      },
    },
    async (request): Promise<WorldNews> => {
      requireUser(request);
      const { region, q, limit } = request.query;
      return worldNews(app.service.now(), region, q, limit);
    },
  );

  app.get<{ Querystring: { scope: NewsFeedScope } }>(
    '/api/v1/newsfeed',
    {
      schema: {
        querystring: {
          type: 'object',
          properties: { scope: { type: 'string', enum: ['market', 'mine'], default: 'market' } },
        },
      },
    },
    async (request): Promise<NewsFeed> => {
      const caller = requireUser(request);
      const now = app.service.now();
      return request.query.scope === 'mine' ? watchlistFeed(now, watchedSymbols(app.service.state, caller.user.id)) : marketWire(now);
    },
  );
};

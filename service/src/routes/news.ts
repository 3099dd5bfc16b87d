// News routes: per-stock intelligence and the bot's news check, world finance news by region, the
// market wire and the watchlists' headlines.
import * as v from 'valibot';
import { NewsFeed, NewsFeedScope, NewsSignal, StockIntel, WorldNews } from '../../../contract';
import { marketWire, newsSignal, stockIntel, watchedSymbols, watchlistFeed, worldNews } from '../domain/news';
import { textOf, type Routes } from '../schema';

const tickerParams = v.object({ ticker: v.pipe(v.string(), v.regex(/^[A-Za-z0-9][A-Za-z0-9.-]{0,7}$/)) });

const worldQuery = v.object({
  region: v.optional(textOf(40), 'all'),
  q: v.optional(textOf(80), ''),
  limit: v.optional(v.pipe(v.number(), v.integer(), v.minValue(1), v.maxValue(100)), 48),
});

const feedQuery = v.object({ scope: v.optional(NewsFeedScope, 'market') });

export const newsRoutes: Routes = async (app) => {
  const signedIn = { guard: 'user' } as const;
  const now = () => app.service.now();

  app.get('/api/v1/intel/:ticker', { config: signedIn, schema: { params: tickerParams, response: { 200: StockIntel } } }, async (request) =>
    stockIntel(request.params.ticker.toUpperCase(), now()),
  );

  app.get('/api/v1/newsfeed/signal/:ticker', { config: signedIn, schema: { params: tickerParams, response: { 200: NewsSignal } } }, async (request) =>
    newsSignal(request.params.ticker.toUpperCase(), now()),
  );

  app.get('/api/v1/newsfeed/world', { config: signedIn, schema: { querystring: worldQuery, response: { 200: WorldNews } } }, async (request) => {
    const { region, q, limit } = request.query;
    return worldNews(now(), region, q, limit);
  });

  app.get('/api/v1/newsfeed', { config: signedIn, schema: { querystring: feedQuery, response: { 200: NewsFeed } } }, async (request) =>
    request.query.scope === 'mine' ? watchlistFeed(now(), watchedSymbols(app.service.state, request.caller.user.id)) : marketWire(now()),
  );
};

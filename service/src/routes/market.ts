// The market strip and the market clock: index funds priced from the made-up market, and the
// real shape of the US session calendar.
import type { FastifyPluginAsync } from 'fastify';
import type { IndexQuotes, MarketCalendar } from '../../../contract';
import { marketCalendar } from '../domain/calendar';
import { indexQuotes } from '../domain/market';
import { requireUser } from '../guards';

export const marketRoutes: FastifyPluginAsync = async (app) => {
  app.get('/api/v1/market/indices', async (request): Promise<IndexQuotes> => {
    requireUser(request);
    return indexQuotes(app.service.now());
  });

  app.get('/api/v1/market/calendar', async (request): Promise<MarketCalendar> => {
    requireUser(request);
    return marketCalendar(app.service.now());
  });
};

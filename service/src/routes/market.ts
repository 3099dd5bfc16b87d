// The market strip and the market clock: index funds priced from the made-up market, and the
// real shape of the US session calendar.
import { IndexQuotes, MarketCalendar } from '../../../contract';
import { marketCalendar } from '../domain/calendar';
import { indexQuotes } from '../domain/market';
import type { Routes } from '../schema';

export const marketRoutes: Routes = async (app) => {
  const signedIn = { guard: 'user' } as const;

  app.get('/api/v1/market/indices', { config: signedIn, schema: { response: { 200: IndexQuotes } } }, async () => indexQuotes(app.service.now()));

  app.get('/api/v1/market/calendar', { config: signedIn, schema: { response: { 200: MarketCalendar } } }, async () => marketCalendar(app.service.now()));
};

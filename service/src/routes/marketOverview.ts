// Daily price histories for the market overview's rebased index chart, cut from the same bars
// the index strip quotes.
import * as v from 'valibot';
import { IndexRange, PriceHistory } from '../../../contract';
import { priceHistory } from '../domain/market';
import type { Routes } from '../schema';

const historyParams = v.object({ symbol: v.pipe(v.string(), v.regex(/^[A-Za-z0-9][A-Za-z0-9.-]{0,9}$/)) });
const historyQuery = v.object({ range: v.optional(IndexRange, '6mo') });

export const marketOverviewRoutes: Routes = async (app) => {
  app.get(
    '/api/v1/market/history/:symbol',
    { config: { guard: 'user' }, schema: { params: historyParams, querystring: historyQuery, response: { 200: PriceHistory } } },
    async (request) => priceHistory(request.params.symbol.toUpperCase(), request.query.range, app.service.now()),
  );
};

// Daily price histories for the market overview's rebased index chart, cut from the same bars
// the index strip quotes.
import type { FastifyPluginAsync } from 'fastify';
import type { IndexRange, PriceHistory } from '../../../contract';
import { priceHistory, RANGE_BARS } from '../domain/market';
import { requireUser } from '../guards';

export const marketOverviewRoutes: FastifyPluginAsync = async (app) => {
  app.get<{ Params: { symbol: string }; Querystring: { range: IndexRange } }>(
    '/api/v1/market/history/:symbol',
    {
      schema: {
        params: {
          type: 'object',
          required: ['symbol'],
          properties: { symbol: { type: 'string', pattern: '^[A-Za-z0-9][A-Za-z0-9.-]{0,9}$' } },
        },
        querystring: {
          type: 'object',
          properties: { range: { type: 'string', enum: Object.keys(RANGE_BARS), default: '6mo' } },
        },
      },
    },
    async (request): Promise<PriceHistory> => {
      requireUser(request);
      return priceHistory(request.params.symbol.toUpperCase(), request.query.range, app.service.now());
    },
  );
};

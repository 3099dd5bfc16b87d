// Daily price histories for the market overview's rebased index chart. An index fund's history
// is scaled so it ends at the price the index strip quotes, so both tell the same story.
import type { FastifyPluginAsync } from 'fastify';
import type { HistoryBar, IndexRange, PriceHistory } from '../../../contract';
import { requireUser } from '../guards';
import { dailyBars } from '../synthetic';
import { indexQuotes } from './market';

export const RANGE_BARS: Record<IndexRange, number> = { '1mo': 21, '6mo': 126, '1y': 252 };

/** One year of bars is made and every range is cut from its end, so the ranges agree with each other. */
const YEAR_BARS = 252;

const round2 = (x: number) => Math.round(x * 100) / 100;

export function priceHistory(symbol: string, range: IndexRange, now: number): PriceHistory {
  let bars: HistoryBar[] = dailyBars(symbol, YEAR_BARS, now);
  const quoted = indexQuotes(now)[symbol]?.price;
  const last = bars[bars.length - 1];
  if (quoted !== undefined && last) {
    const scale = quoted / last.c;
    bars = bars.map((b) => ({ ...b, o: round2(b.o * scale), h: round2(b.h * scale), l: round2(b.l * scale), c: round2(b.c * scale) }));
  }
  return { symbol, bars: bars.slice(-RANGE_BARS[range]) };
}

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

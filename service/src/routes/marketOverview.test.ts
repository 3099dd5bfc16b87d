import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { PriceHistory } from '../../../contract';
import { call, signedInServer } from '../testing';
import { indexQuotes } from '../domain/market';

let app: FastifyInstance;
let token: string;

beforeEach(async () => {
  ({ app, token } = await signedInServer());
});
afterEach(() => app.close());

const history = async (symbol: string, range: string) =>
  (await call(app, { url: `/api/v1/market/history/${symbol}?range=${range}`, token })).json() as PriceHistory;

describe('index histories', () => {
  it('answers signed-in callers only', async () => {
    const url = '/api/v1/market/history/SPY?range=6mo';
    expect((await call(app, { url })).statusCode).toBe(401);
    expect((await call(app, { url, token })).statusCode).toBe(200);
  });

  it.each([
    ['1mo', 21],
    ['6mo', 126],
    ['1y', 252],
  ])('%s gives %i daily bars in date order', async (range, count) => {
    const { bars } = await history('QQQ', range);
    expect(bars).toHaveLength(count);
    const dates = bars.map((b) => b.t);
    expect([...dates].sort()).toEqual(dates);
  });

  it('an index fund ends at the price the index strip quotes, whatever the range', async () => {
    const quoted = indexQuotes(app.service.now());
    for (const symbol of ['SPY', 'QQQ', 'DIA', 'IWM']) {
      for (const range of ['1mo', '1y']) {
        expect((await history(symbol, range)).bars.at(-1)?.c).toBeCloseTo(quoted[symbol]?.price ?? NaN, 2);
      }
    }
  });

  it('the shorter ranges are the end of the year', async () => {
    const year = await history('IWM', '1y');
    expect((await history('IWM', '1mo')).bars).toEqual(year.bars.slice(-21));
  });

  it.each([
    ['an unknown range', '/api/v1/market/history/SPY?range=5y'],
    ['a symbol with a slash', '/api/v1/market/history/SP%2FY?range=1mo'],
  ])('refuses %s with 422', async (_case, url) => {
    expect((await call(app, { url, token })).statusCode).toBe(422);
  });
});

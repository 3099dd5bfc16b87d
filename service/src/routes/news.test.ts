import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { NewsFeed, NewsSignal, StockIntel, WorldNews } from '../../../contract';
import { call, session, signedInServer } from '../testing';
import { newsSignal, stockIntel } from '../domain/news';

let app: FastifyInstance;
let token: string;

beforeEach(async () => {
  ({ app, token } = await signedInServer());
});
afterEach(() => app.close());

const get = (url: string, as = token) => call(app, { url, token: as });

describe('news routes', () => {
  it.each([
    '/api/v1/intel/AAPL',
    '/api/v1/newsfeed/signal/AAPL',
    '/api/v1/newsfeed/world?region=all&q=&limit=48',
    '/api/v1/newsfeed?scope=market',
    '/api/v1/newsfeed?scope=mine',
  ])('%s answers signed-in callers only', async (url) => {
    expect((await call(app, { url })).statusCode).toBe(401);
    expect((await get(url)).statusCode).toBe(200);
  });

  it.each([
    ['a ticker with a blank', '/api/v1/intel/A%20B'],
    ['a ticker of nine characters', '/api/v1/intel/ABCDEFGHI'],
    ['a ticker that starts with a dot', '/api/v1/newsfeed/signal/.AB'],
    ['an unknown feed scope', '/api/v1/newsfeed?scope=everyone'],
    ['an unknown region', '/api/v1/newsfeed/world?region=mars&q=&limit=48'],
    ['a limit above the cap', '/api/v1/newsfeed/world?region=all&q=&limit=500'],
  ])('refuses %s with 422', async (_case, url) => {
    const answer = await get(url);
    expect(answer.statusCode).toBe(422);
    expect(answer.json()).toHaveProperty('detail');
  });
});

describe('per-stock intelligence', () => {
  it('names the ticker in upper case and answers the same within the hour', async () => {
    const first = (await get('/api/v1/intel/nvda')).json() as StockIntel;
    const again = (await get('/api/v1/intel/NVDA')).json() as StockIntel;
    expect(first.ticker).toBe('NVDA');
    expect(again).toEqual(first);
  });

  it.each(['AAPL', 'NVDA', 'JPM', 'ZZZZ', 'BRK.B'])('%s: tallies agree with the items listed', (ticker) => {
    const intel = stockIntel(ticker, Date.parse('2026-03-04T15:00:00Z'));
    const { positive, negative, neutral } = intel.sentiment;
    expect(positive + negative + neutral).toBe(intel.items.length);
    expect(Object.values(intel.by_event).reduce((a, b) => a + b, 0)).toBe(intel.items.length);
    expect(Object.values(intel.sources).reduce((a, s) => a + (s.items ?? 0), 0)).toBe(intel.items.length);
    expect(intel.counts.news + intel.counts.social).toBe(intel.items.length);
    for (const item of intel.items) {
      expect(item.relevance).toBeGreaterThanOrEqual(0);
      expect(item.relevance).toBeLessThanOrEqual(1);
      if (item.url) expect(new URL(item.url).protocol).toBe('https:');
    }
    if (intel.items.length === 0) expect(intel.sentiment.weighted_score).toBeNull();
  });

  it('blocks buys only on a relevant, reliable, negative event-risk headline, and says which', () => {
    const at = Date.parse('2026-03-04T15:00:00Z');
    const tickers = ['AAPL', 'MSFT', 'NVDA', 'AMZN', 'GOOGL', 'META', 'TSLA', 'JPM', 'XOM', 'UNH', 'V', 'AVGO', 'LLY', 'WMT', 'KO', 'BA'];
    const signals = tickers.map((t) => ({ intel: stockIntel(t, at), signal: newsSignal(t, at) }));
    // The made-up day must hold both kinds, or the check below proves nothing.
    expect(signals.some((s) => s.signal.blocks_buys)).toBe(true);
    expect(signals.some((s) => !s.signal.blocks_buys)).toBe(true);
    for (const { intel, signal } of signals) {
      const culprit = intel.items.find(
        (i) => `news:${i.event}` === signal.reason && i.sentiment === 'negative' && i.relevance >= 0.7 && i.reliability >= 0.7,
      );
      expect(signal.blocks_buys).toBe(culprit !== undefined);
      if (!signal.blocks_buys) expect(signal.reason).toBeNull();
    }
  });

  it('answers the signal route with the same check', async () => {
    const signal = (await get('/api/v1/newsfeed/signal/tsla')).json() as NewsSignal;
    expect(signal).toEqual(newsSignal('TSLA', app.service.now()));
  });
});

describe('world news', () => {
  const world = async (query: string) => (await get(`/api/v1/newsfeed/world?${query}`)).json() as WorldNews;

  it('lists the regions with "all" first, and pictures as https addresses or none', async () => {
    const answer = await world('region=all&q=&limit=48');
    expect(Object.entries(answer.regions ?? {})[0]).toEqual(['all', 'World']);
    expect(answer.items.length).toBeGreaterThan(1);
    for (const item of answer.items) if (item.image !== null) expect(new URL(item.image).protocol).toBe('https:');
    expect(answer.summary.count).toBe(answer.items.length);
    expect(new Set(answer.items.map((i) => i.link)).size).toBe(answer.items.length);
    expect(answer.sources.some((s) => !s.ok)).toBe(true);
  });

  it('keeps to the chosen region and its outlets', async () => {
    const all = await world('region=all&q=&limit=48');
    const asia = await world('region=asia&q=&limit=48');
    const asianOutlets = new Set(asia.sources.map((s) => s.name));
    expect(asia.items.length).toBeGreaterThan(0);
    expect(asia.items.length).toBeLessThan(all.items.length);
    for (const item of asia.items) expect(asianOutlets.has(item.source)).toBe(true);
  });

  it.each([
    ['oil', 'region=all&q=oil&limit=48'],
    ['OIL in capitals', 'region=all&q=OIL&limit=48'],
  ])('a search for %s finds only matching stories', async (_case, query) => {
    const answer = await world(query);
    expect(answer.items.length).toBeGreaterThan(0);
    for (const item of answer.items) expect(`${item.title} ${item.summary} ${item.source}`.toLowerCase()).toContain('oil');
  });

  it('a search that matches nothing answers an empty list with a zero summary', async () => {
    const answer = await world(`region=all&q=${encodeURIComponent('no such words & more')}&limit=48`);
    expect(answer.items).toEqual([]);
    expect(answer.summary).toEqual({ count: 0, mean_score: 0 });
  });

  it('honours the limit', async () => {
    expect((await world('region=all&q=&limit=3')).items).toHaveLength(3);
  });
});

describe('headline feeds', () => {
  const feed = async (scope: string, as = token) => (await get(`/api/v1/newsfeed?scope=${scope}`, as)).json() as NewsFeed;

  it('the market wire mixes market-wide and per-stock headlines', async () => {
    const wire = await feed('market');
    expect(wire.items.some((i) => i.symbol === 'MARKET')).toBe(true);
    expect(wire.items.some((i) => i.symbol !== 'MARKET')).toBe(true);
    expect(wire.summary.count).toBe(wire.items.length);
  });

  it('gives each user the headlines of their own watchlists only', async () => {
    const bob = (await session(app, 'bob@example.com')).access_token;
    const annId = app.service.store.authenticate(token)?.user.id ?? '';
    (app.service.state.research as { watchlists?: unknown }).watchlists = {
      [annId]: [{ id: 'w1', name: 'Tech', symbols: ['nvda', 'MSFT'] }, { id: 'w2', name: 'More', symbols: ['NVDA'] }],
    };
    const mine = await feed('mine');
    expect(new Set(mine.items.map((i) => i.symbol))).toEqual(new Set(['NVDA', 'MSFT']));
    expect(await feed('mine', bob)).toMatchObject({ items: [], summary: { count: 0 } });
  });
});

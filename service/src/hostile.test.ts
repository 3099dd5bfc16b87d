import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { BrokerConnection, Quotes, StockAnalysis, Watchlist, WorldNews } from '../../contract';
import { HOSTILE_ADDRESSES, HOSTILE_SCRIPT, hostileAnswer, hostileId, isHostileId, ownIds } from './hostile';
import { seedPracticeConnection } from './domain/accounts';
import { connectionsOf, newId } from './state/brokers';
import { call, session, testServer } from './testing';

/** A path segment as a page builds it. */
const segment = (id: string | number) => encodeURIComponent(String(id));

describe('hostile answers', () => {
  it.each([
    { field: 'title', value: 'Rates rise' },
    { field: 'detail', value: 'Not found.' },
    { field: 'email', value: 'ann@example.com' },
  ])('a $field carries markup and script after its own text', ({ field, value }) => {
    const out = hostileAnswer({ [field]: value }) as Record<string, string>;
    expect(out[field]).toContain(value);
    expect(out[field]).toMatch(/<img src=x onerror=.*<script>/);
    expect(out[field]).toContain(HOSTILE_SCRIPT);
  });

  it('turns texts in lists and in maps of texts, and leaves codes, numbers and tokens alone', () => {
    const out = hostileAnswer({
      evidence: ['above the 50-day average'],
      notes: { x: 'needs a token' },
      status: 'ok',
      kind: 'gap',
      score: 0.4,
      access_token: 'abc',
      verified: true,
    }) as Record<string, unknown>;
    expect((out.evidence as string[])[0]).toContain('<script>');
    expect((out.notes as Record<string, string>).x).toContain('<script>');
    expect(out).toMatchObject({ status: 'ok', kind: 'gap', score: 0.4, access_token: 'abc', verified: true });
  });

  it("a refusal's phrase to type carries markup too, its code does not", () => {
    const out = hostileAnswer({ detail: { error: 'confirmation_mismatch', type_exactly: 'AUTHORIZE Mine' } }) as { detail: Record<string, string> };
    expect(out.detail.error).toBe('confirmation_mismatch');
    expect(out.detail.type_exactly).toMatch(/^AUTHORIZE Mine <img src=x onerror=/);
  });

  it('keeps a key spelt "__proto__" as data', () => {
    const out = hostileAnswer(JSON.parse('{"quotes": {"__proto__": {"symbol": "X"}}}')) as { quotes: Record<string, { symbol: string }> };
    expect(Object.hasOwn(out.quotes, '__proto__')).toBe(true);
    expect(out.quotes['__proto__']!.symbol).toBe(hostileId('X'));
  });

  it('hands out each kind of address in turn across a list', () => {
    const out = hostileAnswer({ items: [{ link: 'https://a' }, { link: 'https://b' }, { image: 'https://c' }] }) as {
      items: Record<string, string>[];
    };
    expect(out.items.map((item) => item.link ?? item.image)).toEqual([...HOSTILE_ADDRESSES]);
  });

  it.each([
    { field: 'id', value: 7 },
    { field: 'symbol', value: 'AAPL' },
    { field: 'ticker', value: 'BRK.B' },
    { field: 'connection_id', value: 'brk-3' },
  ])('an $field carries path and URL syntax and turns back into its own', ({ field, value }) => {
    const id = (hostileAnswer({ [field]: value }) as Record<string, string>)[field]!;
    for (const piece of ['/', '..', '?', '#', '%']) expect(id).toContain(piece);
    expect(ownIds(id)).toBe(String(value));
    expect(ownIds(decodeURIComponent(segment(id)))).toBe(String(value));
    expect(isHostileId(id)).toBe(true);
    // What a path that let the id out of its segment would leave: cut at the query, or two ids.
    expect(isHostileId(id.slice(0, id.indexOf('?')))).toBe(false);
    expect(isHostileId(id + id)).toBe(false);
  });

  it('turns back every hostile id in a list sent as one text', () => {
    expect(ownIds([hostileId('AAPL'), hostileId('MSFT'), 'KO'].join(','))).toBe('AAPL,MSFT,KO');
  });
});

describe('the service in hostile-data mode', () => {
  let app: FastifyInstance;
  let token: string;
  let received: string[];
  beforeEach(async () => {
    received = [];
    app = await testServer({ hostile: { received: (url) => received.push(url) } });
    token = (await session(app, 'ann@example.com')).access_token;
  });
  afterEach(() => app.close());

  const lists = async () => (await call(app, { url: '/api/v1/watchlists', token })).json() as Watchlist[];

  it('acts on a hostile id a page sends back as one segment, and logs the path as received', async () => {
    await call(app, { method: 'POST', url: '/api/v1/watchlists', token, body: { name: 'Tech', symbols: ['AAPL'] } });
    const [list] = await lists();
    expect(String(list!.id)).toContain('/..?');
    expect(list!.name).toContain('<script>');
    expect(list!.symbols).toEqual([hostileId('AAPL')]);

    const path = `/api/v1/watchlists/${segment(list!.id)}`;
    expect((await call(app, { method: 'DELETE', url: path, token })).statusCode).toBe(204);
    expect(await lists()).toEqual([]);
    expect(received).toContain(path);
  });

  it('reads a hostile symbol in a path and hostile symbols in a query as their own', async () => {
    const analysis = (await call(app, { url: `/api/v1/quant/analyze/${segment(hostileId('AAPL'))}`, token })).json() as StockAnalysis;
    expect(analysis.symbol).toBe(hostileId('AAPL'));

    const wanted = [hostileId('AAPL'), hostileId('MSFT')];
    const quotes = (await call(app, { url: `/api/v1/market/quotes?symbols=${encodeURIComponent(wanted.join(','))}`, token })).json() as Quotes;
    expect(Object.keys(quotes)).toEqual(wanted);
    expect(quotes[wanted[0]!]!.price).toEqual(expect.any(Number));
  });

  it('sends news links and pictures only as hostile addresses', async () => {
    const news = (await call(app, { url: '/api/v1/newsfeed/world', token })).json() as WorldNews;
    expect(news.items.length).toBeGreaterThan(0);
    for (const item of news.items) {
      expect(HOSTILE_ADDRESSES).toContain(item.link);
      if (item.image !== null) expect(HOSTILE_ADDRESSES).toContain(item.image);
      expect(item.title).toContain('<script>');
    }
  });

  it('reads a hostile text typed back as its own: the phrase that lets the bot trade', async () => {
    const brokers = async () => (await call(app, { url: '/api/v1/brokerages', token })).json() as BrokerConnection[];
    const { state, store, now } = app.service;
    const userId = store.userByEmail('ann@example.com')!.id;
    const practice = seedPracticeConnection(state, userId, now());
    connectionsOf(state.brokers, userId).push({ ...practice, id: newId(state.brokers, 'brk'), label: 'Mine', trade_enabled: false });
    const [conn] = (await brokers()).filter((c) => c.label.startsWith('Mine'));
    expect(conn!.label).toContain('<script>');

    const confirm = { max_order_value: 100, daily_notional_cap: 500, confirm: `AUTHORIZE ${conn!.label}` };
    const url = `/api/v1/brokerages/${segment(conn!.id)}/authorize-trading`;
    const authorized = await call(app, { method: 'POST', url, token, body: confirm });
    expect(authorized.statusCode).toBe(200);
    expect((authorized.json() as BrokerConnection).trade_enabled).toBe(true);
  });

  it('still signs in: tokens pass untouched', async () => {
    const me = await call(app, { url: '/api/v1/me', token });
    expect(me.statusCode).toBe(200);
    expect((me.json() as { email: string }).email).toMatch(/^ann@example\.com <img/);
  });
});

describe('the service by default', () => {
  it('answers plain data', async () => {
    const app = await testServer();
    const { access_token } = await session(app, 'ann@example.com');
    await call(app, { method: 'POST', url: '/api/v1/watchlists', token: access_token, body: { name: 'Tech', symbols: ['AAPL'] } });
    expect((await call(app, { url: '/api/v1/watchlists', token: access_token })).json()).toEqual([{ id: expect.any(Number), name: 'Tech', symbols: ['AAPL'] }]);
    await app.close();
  });
});

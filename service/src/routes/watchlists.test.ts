import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { Watchlist } from '../../../contract';
import { call, session, testServer } from '../testing';

describe('watchlists', () => {
  let app: FastifyInstance;
  let ann: string;
  let bob: string;
  beforeEach(async () => {
    app = await testServer();
    ann = (await session(app, 'ann@example.com')).access_token;
    bob = (await session(app, 'bob@example.com')).access_token;
  });
  afterEach(() => app.close());

  const lists = async (token: string) => (await call(app, { url: '/api/v1/watchlists', token })).json() as Watchlist[];
  const create = (token: string, body: unknown) => call(app, { method: 'POST', url: '/api/v1/watchlists', token, body });

  it('creates a list with tickers upper-cased and each kept once, seen by its owner only', async () => {
    const created = await create(ann, { name: 'Tech', symbols: ['aapl', 'MSFT', 'msft', ' nvda'] });
    expect(created.statusCode).toBe(201);
    const list = created.json() as Watchlist;
    expect(list).toMatchObject({ name: 'Tech', symbols: ['AAPL', 'MSFT', 'NVDA'] });
    expect(await lists(ann)).toEqual([list]);
    expect(await lists(bob)).toEqual([]);
  });

  it('keeps a well-formed ticker the market has no data for, as it keeps any other', async () => {
    const created = await create(ann, { name: 'Mixed', symbols: ['ko', 'zzzqx'] });
    expect(created.statusCode).toBe(201);
    expect((created.json() as Watchlist).symbols).toEqual(['KO', 'ZZZQX']);
  });

  it('keeps lists in the order they were made, an empty one included', async () => {
    await create(ann, { name: 'First', symbols: ['KO'] });
    await create(ann, { name: 'Second', symbols: [] });
    expect((await lists(ann)).map((l) => [l.name, l.symbols])).toEqual([
      ['First', ['KO']],
      ['Second', []],
    ]);
  });

  it.each([
    { body: { name: '', symbols: [] }, says: /name/ },
    { body: { name: '   ', symbols: [] }, says: /Give the watchlist a name/ },
    { body: { name: 'x'.repeat(101), symbols: [] }, says: /name/ },
    { body: { name: 'No symbols field' }, says: /symbols: field required/ },
    { body: { name: 'Bad', symbols: ['AAPL', 'not a ticker', 'A/B'] }, says: /Not a stock ticker: not a ticker, A\/B/ },
  ])('refuses $body', async ({ body, says }) => {
    const answer = await create(ann, body);
    expect(answer.statusCode).toBe(422);
    expect(answer.body).toMatch(says);
    expect(await lists(ann)).toEqual([]);
  });

  it("deletes the owner's list; another user's delete of it is answered as not found and changes nothing", async () => {
    const list = (await create(ann, { name: 'Mine', symbols: ['KO'] })).json() as Watchlist;
    const path = `/api/v1/watchlists/${list.id}`;
    expect((await call(app, { method: 'DELETE', url: path, token: bob })).statusCode).toBe(404);
    expect(await lists(ann)).toHaveLength(1);
    expect((await call(app, { method: 'DELETE', url: path, token: ann })).statusCode).toBe(204);
    expect(await lists(ann)).toEqual([]);
    expect((await call(app, { method: 'DELETE', url: path, token: ann })).statusCode).toBe(404);
  });

  it.each([
    ['GET', '/api/v1/watchlists'],
    ['POST', '/api/v1/watchlists'],
    ['DELETE', '/api/v1/watchlists/1'],
  ] as const)('%s %s needs a signed-in caller', async (method, url) => {
    expect((await call(app, { method, url, body: method === 'POST' ? { name: 'x', symbols: [] } : undefined })).statusCode).toBe(401);
  });
});

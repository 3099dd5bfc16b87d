import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { addressAllowed } from './addresses';
import { guardedRoutes } from './guards';
import * as v from 'valibot';
import { call, session, stepUpGrant, testServer } from './testing';

describe('whether an address is on an allow-list', () => {
  it.each([
    [['203.0.113.7'], '203.0.113.7', true],
    [['203.0.113.7'], '203.0.113.8', false],
    [['203.0.113.0/24'], '203.0.113.200', true],
    [['203.0.113.0/24'], '203.0.114.1', false],
    [['0.0.0.0/0'], '198.51.100.1', true],
    [['2001:db8::1'], '2001:DB8:0:0::1', true],
    [['2001:db8::/32'], '2001:db8:1::5', true],
    [['2001:db8::/32'], '2001:db9::5', false],
    [['203.0.113.7'], '::ffff:203.0.113.7', true],
    [['::ffff:203.0.113.7'], '203.0.113.7', true],
    [['::ffff:203.0.113.0/120'], '203.0.113.9', true],
    [['203.0.113.0/24'], '::ffff:203.0.114.1', false],
    [['203.0.113.7'], '2001:db8::1', false],
    [['198.51.100.1', '2001:db8::/32'], '2001:db8::9', true],
    [['not an address'], '203.0.113.7', false],
    [['203.0.113.7'], '', false],
  ])('%j holds %j: %s', (list, ip, expected) => {
    expect(addressAllowed(list, ip)).toBe(expected);
  });
});

describe('money routes behind the allow-list', () => {
  let app: FastifyInstance;
  let token: string;

  beforeEach(async () => {
    app = await testServer();
    // Stands for any wallet, broker or bot route.
    app.get('/api/v1/money-probe', { config: { guard: 'trader' }, schema: { response: { 200: v.object({ email: v.string() }) } } }, async (request) => ({
      email: request.caller.user.email,
    }));
    token = (await session(app, 'ann@example.com')).access_token;
  });

  afterEach(() => app.close());

  const probe = (from: string, as = token) =>
    app.inject({ method: 'GET', url: '/api/v1/money-probe', remoteAddress: from, headers: { authorization: `Bearer ${as}` } });

  async function allow(entries: string[]): Promise<void> {
    const saved = await call(app, { method: 'PUT', url: '/api/v1/security/ip-allowlist', token, stepUp: await stepUpGrant(app, token), body: { entries } });
    expect(saved.statusCode).toBe(200);
  }

  it('without a list, every address may call', async () => {
    for (const from of ['203.0.113.7', '2001:db8::1', '::ffff:198.51.100.3']) expect((await probe(from)).statusCode).toBe(200);
  });

  it.each([
    ['an IPv4 address on the list', ['203.0.113.7'], '203.0.113.7', 200],
    ['an IPv4 address off the list', ['203.0.113.7'], '203.0.113.8', 403],
    ['an address inside a listed range', ['198.51.100.0/24'], '198.51.100.42', 200],
    ['an IPv6 address inside a listed range', ['2001:db8::/32'], '2001:db8:5::1', 200],
    ['an IPv6 caller when only IPv4 is listed', ['203.0.113.7'], '2001:db8::1', 403],
    ['an IPv4 caller seen the IPv6 way', ['203.0.113.7'], '::ffff:203.0.113.7', 200],
  ])('%s: %j, calling from %s, answers %i', async (_case, entries, from, status) => {
    await allow(entries);
    const answer = await probe(from);
    expect(answer.statusCode).toBe(status);
    if (status === 403) {
      const { detail } = answer.json() as { detail: unknown };
      expect(detail).toBe(`This account only works from the addresses on its IP allow-list, and ${from} is not one of them.`);
    }
  });

  it('a list binds its own account only, and removing it lets every address call again', async () => {
    await allow(['203.0.113.7']);
    const bob = (await session(app, 'bob@example.com')).access_token;
    expect((await probe('198.51.100.9', bob)).statusCode).toBe(200);
    expect((await probe('198.51.100.9')).statusCode).toBe(403);
    const removed = await call(app, { method: 'DELETE', url: '/api/v1/security/ip-allowlist', token, stepUp: await stepUpGrant(app, token) });
    expect(removed.statusCode).toBe(204);
    expect((await probe('198.51.100.9')).statusCode).toBe(200);
  });

  it('a caller who is not signed in is refused as such, whatever the address', async () => {
    const answer = await app.inject({ method: 'GET', url: '/api/v1/money-probe', remoteAddress: '203.0.113.7' });
    expect(answer.statusCode).toBe(401);
  });
});

describe('every route behind the guard it names', () => {
  let app: FastifyInstance;

  beforeEach(async () => {
    app = await testServer();
  });

  afterEach(() => app.close());

  /** A path of the route with each parameter filled in. */
  const pathOf = (url: string) => url.replace(/:\w+/g, 'x1').replace('*', 'x1');

  it('only signing in, registering, the health check and the development aids are open to anyone', () => {
    const open = guardedRoutes(app).filter((route) => route.guard === 'anyone').map((route) => `${route.method} ${route.url}`);
    expect(open.sort()).toEqual([
      'GET /api/v1/auth/google/config',
      'GET /api/v1/dev/outbox',
      'GET /api/v1/health',
      'POST /api/v1/auth/google',
      'POST /api/v1/auth/login',
      'POST /api/v1/auth/logout',
      'POST /api/v1/auth/password/forgot',
      'POST /api/v1/auth/password/reset',
      'POST /api/v1/auth/refresh',
      'POST /api/v1/auth/register',
      'POST /api/v1/auth/verify-email',
      'POST /api/v1/dev/telegram/start',
    ]);
  });

  it('turns away a caller without a token, and a person who is no operator from the operator routes, before reading what they sent', async () => {
    const token = (await session(app, 'ann@example.com')).access_token;
    const guarded = guardedRoutes(app).filter((route) => route.guard !== 'anyone');
    const met: string[] = [];
    for (const { method, url, guard } of guarded) {
      // A body no route takes: a refusal of it would show the request was read first.
      const send = (as?: string) => call(app, { method: method as 'GET', url: `${pathOf(url)}?limit=-1`, token: as, body: method === 'GET' ? undefined : [1] });
      met.push(`${method} ${url}: ${(await send()).statusCode}`);
      if (guard === 'operator') met.push(`${method} ${url} as a trader: ${(await send(token)).statusCode}`);
    }
    const expected = guarded.flatMap(({ method, url, guard }) => [
      `${method} ${url}: 401`,
      ...(guard === 'operator' ? [`${method} ${url} as a trader: 403`] : []),
    ]);
    expect(met).toEqual(expected);
  });

  it.each([
    ['names no guard', {}, /names no guard/],
    ['asks a confirmation of anyone', { guard: 'anyone' as const, stepUp: true }, /asks a confirmation of nobody/],
  ])('a route that %s cannot be added', async (_case, config, refusal) => {
    expect(() => app.get('/api/v1/careless', { config, schema: { response: { 200: v.object({}) } } }, async () => ({}))).toThrow(refusal);
  });
});

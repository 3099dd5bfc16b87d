import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import * as v from 'valibot';
import { buildServer } from './server';
import type { Routes } from './schema';
import { call, session, stepUpGrant, testServer } from './testing';

let app: FastifyInstance;

beforeEach(async () => {
  app = await testServer({ allowedOrigins: ['http://127.0.0.1:4173'] });
});

afterEach(() => app.close());

describe('cross-origin calls', () => {
  const preflight = (origin: string, method = 'PUT', headers = 'content-type,authorization,x-step-up,x-turnstile-token') =>
    app.inject({
      method: 'OPTIONS',
      url: '/api/v1/risk',
      headers: { origin, 'access-control-request-method': method, 'access-control-request-headers': headers },
    });

  it.each(['morlesk://localhost', 'http://127.0.0.1:4173'])('a preflight from %s is admitted with the methods and headers', async (origin) => {
    const answer = await preflight(origin);
    expect(answer.statusCode).toBe(204);
    expect(answer.headers['access-control-allow-origin']).toBe(origin);
    expect(String(answer.headers['access-control-allow-methods']).split(/,\s*/)).toEqual(['GET', 'POST', 'PUT', 'DELETE']);
    expect(String(answer.headers['access-control-allow-headers']).toLowerCase().split(/,\s*/)).toEqual([
      'content-type',
      'authorization',
      'x-step-up',
      'x-turnstile-token',
    ]);
    expect(answer.headers).not.toHaveProperty('access-control-allow-credentials');
  });

  it.each(['https://evil.example', 'null', 'http://127.0.0.1:4174'])('a preflight from %s is not admitted', async (origin) => {
    const answer = await preflight(origin);
    expect(answer.headers).not.toHaveProperty('access-control-allow-origin');
  });

  it('an answer to the application carries its origin', async () => {
    const answer = await call(app, { url: '/api/v1/health', headers: { origin: 'morlesk://localhost' } });
    expect(answer.json()).toEqual({ status: 'ok', version: '1.0.0' });
    expect(answer.headers['access-control-allow-origin']).toBe('morlesk://localhost');
  });
});

describe('refusals', () => {
  it.each([
    { name: 'an unknown path', req: { url: '/api/v1/nowhere' }, status: 404, detail: 'Not Found' },
    { name: 'a body that is not JSON', req: { method: 'POST' as const, url: '/api/v1/auth/login', body: undefined, headers: {} , raw: '{nope' }, status: 400, detail: 'The request body is not valid JSON.' },
    { name: 'a call without a token', req: { url: '/api/v1/me' }, status: 401, detail: 'Not authenticated' },
  ])('$name: status $status with a text detail', async ({ req, status, detail }) => {
    const answer =
      'raw' in req
        ? await app.inject({ method: 'POST', url: req.url, headers: { 'content-type': 'application/json' }, payload: req.raw })
        : await call(app, req);
    expect(answer.statusCode).toBe(status);
    expect(answer.json()).toEqual({ detail });
  });

  it('invalid fields come back together as a list of items with msg', async () => {
    const answer = await call(app, { method: 'POST', url: '/api/v1/auth/register', body: { email: 'nope', password: 'short' } });
    expect(answer.statusCode).toBe(422);
    const detail = (answer.json() as { detail: { msg: string; loc: string[] }[] }).detail;
    expect(detail.map((d) => d.loc[1])).toEqual(['email', 'password', 'accepted_terms']);
    expect(detail.every((d) => typeof d.msg === 'string' && d.msg.length > 0)).toBe(true);
  });

  it('a protected action without confirmation answers with the step_up_required code', async () => {
    const { access_token } = await session(app, 'ann@example.com');
    const answer = await call(app, { method: 'POST', url: '/api/v1/dev/protected', token: access_token });
    expect(answer.statusCode).toBe(403);
    expect(answer.json()).toEqual({ detail: { error: 'step_up_required' } });
  });

  it('a bodiless POST with the JSON content type is not refused for its empty body', async () => {
    const { access_token } = await session(app, 'ann@example.com');
    const answer = await call(app, { method: 'POST', url: '/api/v1/auth/mfa/enroll', token: access_token, stepUp: await stepUpGrant(app, access_token) });
    expect(answer.statusCode).toBe(200);
  });
});

describe('request checks', () => {
  const probe = v.object({ count: v.pipe(v.number(), v.integer(), v.minValue(1)), tags: v.optional(v.array(v.pipe(v.string(), v.maxLength(3)))) });
  const echo = v.object({ body: probe, query: probe });

  async function withProbe() {
    const other = await buildServer();
    const routes: Routes = async (app) => {
      app.post('/api/v1/probe', { config: { guard: 'anyone' }, schema: { body: probe, querystring: probe, response: { 200: echo } } }, async (request) => ({
        body: request.body,
        query: request.query,
      }));
    };
    await other.register(routes);
    return other;
  }

  it('reads query fields as the types their schema names, but takes a body as sent', async () => {
    const other = await withProbe();
    try {
      const ok = await call(other, { method: 'POST', url: '/api/v1/probe?count=2&tags=ab', body: { count: 3 } });
      expect(ok.json()).toEqual({ body: { count: 3 }, query: { count: 2, tags: ['ab'] } });
      const text = await call(other, { method: 'POST', url: '/api/v1/probe?count=2', body: { count: '3' } });
      expect(text.statusCode).toBe(422);
      expect(text.json()).toEqual({ detail: [{ msg: 'count: must be a whole number', loc: ['body', 'count'], type: 'type' }] });
    } finally {
      await other.close();
    }
  });

  it.each([
    ['no body at all', undefined, ['Request body must be an object']],
    ['a list for a body', [1], ['Request body must be an object']],
    ['every problem at once, items named by their list', { count: 0, tags: ['abcd', 'ok', 'wxyz'] }, [
      'count: must be at least 1',
      'tags: must be at most 3 characters',
      'tags: must be at most 3 characters',
    ]],
  ])('refuses %s with a list of messages', async (_case, body, messages) => {
    const other = await withProbe();
    try {
      const answer = await call(other, { method: 'POST', url: '/api/v1/probe?count=1', body });
      expect(answer.statusCode).toBe(422);
      expect((answer.json() as { detail: { msg: string }[] }).detail.map((item) => item.msg)).toEqual(messages);
    } finally {
      await other.close();
    }
  });
});

describe('start modes', () => {
  it.each([
    { options: {}, outbox: 404 },
    { options: { dev: true }, outbox: 200 },
  ])('development routes with $options', async ({ options, outbox }) => {
    const other = await buildServer(options);
    try {
      await call(other, { method: 'POST', url: '/api/v1/auth/register', body: { email: 'z@example.com', password: 'long enough password', accepted_terms: 'x' } });
      expect((await call(other, { url: '/api/v1/dev/outbox?to=z@example.com' })).statusCode).toBe(outbox);
    } finally {
      await other.close();
    }
  });

  it.each([
    ['a plain server', () => buildServer()],
    ['a development server', () => buildServer({ dev: true })],
    ['a test server', () => testServer()],
  ])('no call of %s makes an account an operator', async (_case, make) => {
    const other = await make();
    try {
      await call(other, { method: 'POST', url: '/api/v1/auth/register', body: { email: 'z@example.com', password: 'long enough password', accepted_terms: 'x' } });
      const answer = await call(other, { method: 'POST', url: '/api/v1/dev/operator', body: { email: 'z@example.com' } });
      expect(answer.statusCode).toBe(404);
      expect(other.service.store.userByEmail('z@example.com')?.isAdmin).toBe(false);
    } finally {
      await other.close();
    }
  });

  it('accounts made at the addresses the set-up names are operators, others are not', async () => {
    const other = await testServer({ testing: { operatorAddress: (email) => email.endsWith('@ops.example.com') } });
    try {
      await session(other, 'boss@ops.example.com');
      await session(other, 'ann@example.com');
      expect(other.service.store.userByEmail('boss@ops.example.com')?.isAdmin).toBe(true);
      expect(other.service.store.userByEmail('ann@example.com')?.isAdmin).toBe(false);
    } finally {
      await other.close();
    }
  });
});

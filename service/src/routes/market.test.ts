import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import { call, session, testServer } from '../testing';

describe('market routes', () => {
  let app: FastifyInstance;
  beforeEach(async () => {
    app = await testServer();
  });
  afterEach(() => app.close());

  it.each(['/api/v1/market/indices', '/api/v1/market/calendar'])('%s answers signed-in callers only', async (url) => {
    expect((await call(app, { url })).statusCode).toBe(401);
    const { access_token } = await session(app, 'ann@example.com');
    expect((await call(app, { url, token: access_token })).statusCode).toBe(200);
  });
});

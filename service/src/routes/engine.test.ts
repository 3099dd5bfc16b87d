import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { EngineStatus } from '../../../contract';
import { call, clockedServer, session } from '../testing';

describe('engine status', () => {
  let app: FastifyInstance;
  let ann: string;
  beforeEach(async () => {
    ({ app } = await clockedServer());
    ann = (await session(app, 'ann@example.com')).access_token;
  });
  afterEach(() => app.close());

  const status = async () => (await call(app, { url: '/api/v1/quant/engine', token: ann })).json() as EngineStatus;

  it('carries the global halt as the operator sets it', async () => {
    expect((await status()).global_halt).toBe(false);
    app.service.state.admin.global_halt = true;
    expect((await status()).global_halt).toBe(true);
  });

  it('someone without strategies has none running', async () => {
    expect((await status()).active_strategies).toEqual([]);
  });
});

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { EngineStatus } from '../../../contract';
import { call, clockedServer, session, STRATEGY_DRAFT } from '../testing';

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

  it('lists the running strategies of the caller only', async () => {
    expect((await status()).active_strategies).toEqual([]);
    const created = (await call(app, { method: 'POST', url: '/api/v1/strategies', token: ann, body: STRATEGY_DRAFT })).json() as { id: string; name: string };
    await call(app, { method: 'POST', url: '/api/v1/strategies', token: ann, body: STRATEGY_DRAFT });
    await call(app, { method: 'POST', url: `/api/v1/strategies/${created.id}/backtest`, token: ann });
    expect((await call(app, { method: 'POST', url: `/api/v1/strategies/${created.id}/activate`, token: ann })).statusCode).toBe(200);
    expect((await status()).active_strategies).toEqual([{ id: created.id, name: created.name, kind: 'morlesk_core' }]);

    const bob = (await session(app, 'bob@example.com')).access_token;
    expect(((await call(app, { url: '/api/v1/quant/engine', token: bob })).json() as EngineStatus).active_strategies).toEqual([]);

    await call(app, { method: 'POST', url: `/api/v1/strategies/${created.id}/pause`, token: ann });
    expect((await status()).active_strategies).toEqual([]);
  });
});

import type { FastifyInstance } from 'fastify';
import * as v from 'valibot';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AdminOverview, EngineStatus } from '../../../contract';
import { requireTradingOpen, TRADING_HALTED } from '../guards';
import { recordProviderCall } from '../state/admin';
import { PASSWORD, call, clockedServer, operatorSession, session, stepUpGrant, type Call, type ManualClock } from '../testing';
import { HALT_ALERT, NO_MASTER_KEY_ALERT } from './admin';
import { recordEvent } from '../domain/accountSettings';

let app: FastifyInstance;
let clock: ManualClock;
let operator: string;
let trader: string;

beforeEach(async () => {
  vi.stubEnv('QUIL_MASTER_KEYS', 'a-master-key-for-tests');
  ({ app, clock } = await clockedServer());
  // A route that starts something, as the strategies feature will.
  app.post('/api/v1/test/start', { config: { guard: 'user' }, schema: { response: { 200: v.object({ started: v.literal(true) }) } } }, async (request) => {
    requireTradingOpen(request);
    return { started: true };
  });
  operator = await operatorSession(app, 'olga@example.com');
  trader = (await session(app, 'tom@example.com')).access_token;
});

afterEach(async () => {
  vi.unstubAllEnvs();
  await app.close();
});

const overview = async () => (await call(app, { url: '/api/v1/admin/overview', token: operator })).json() as AdminOverview;
const halt = () => call(app, { method: 'POST', url: '/api/v1/admin/trading/halt', token: operator });
const resume = (stepUp?: string) => call(app, { method: 'POST', url: '/api/v1/admin/trading/resume', token: operator, stepUp });
const haltFor = async (token: string) => ((await call(app, { url: '/api/v1/quant/engine', token })).json() as EngineStatus).global_halt;

const ADMIN_CALLS: Call[] = [
  { url: '/api/v1/admin/overview' },
  { method: 'POST', url: '/api/v1/admin/trading/halt' },
  { method: 'POST', url: '/api/v1/admin/trading/resume' },
  { url: '/api/v1/admin/setup' },
  { url: '/api/v1/admin/intel/sources' },
  { url: '/api/v1/admin/news/status' },
  { method: 'PUT', url: '/api/v1/admin/news/x-token', body: { bearer_token: 'A'.repeat(40) } },
  // A body the schema refuses must still meet the operator check first.
  { method: 'PUT', url: '/api/v1/admin/news/x-token', body: { bearer_token: 'short' } },
  { method: 'DELETE', url: '/api/v1/admin/news/x-token' },
];

describe('operator routes', () => {
  it.each(ADMIN_CALLS)('$method $url is refused to a signed-in non-operator and to nobody', async (request) => {
    const asTrader = await call(app, { ...request, token: trader });
    expect(asTrader.statusCode).toBe(403);
    expect(asTrader.json()).toEqual({ detail: 'Operators only.' });
    expect((await call(app, request)).statusCode).toBe(401);
  });

  it('a refused halt or token change leaves everything as it was', async () => {
    await call(app, { method: 'POST', url: '/api/v1/admin/trading/halt', token: trader });
    await call(app, { method: 'PUT', url: '/api/v1/admin/news/x-token', token: trader, body: { bearer_token: 'B'.repeat(30) } });
    expect(app.service.state.admin.global_halt).toBe(false);
    expect(app.service.state.admin.x_token).toBeNull();
  });
});

describe('global trading halt', () => {
  it('halting shows for every user and refuses new starts until an operator resumes with a fresh confirmation', async () => {
    expect((await call(app, { method: 'POST', url: '/api/v1/test/start', token: trader })).statusCode).toBe(200);

    expect((await halt()).statusCode).toBe(204);
    expect(await haltFor(trader)).toBe(true);
    const refused = await call(app, { method: 'POST', url: '/api/v1/test/start', token: trader });
    expect(refused.statusCode).toBe(409);
    expect(refused.json()).toEqual({ detail: TRADING_HALTED });

    const unconfirmed = await resume();
    expect(unconfirmed.statusCode).toBe(403);
    expect(unconfirmed.json()).toEqual({ detail: { error: 'step_up_required' } });
    expect(await haltFor(trader)).toBe(true);

    expect((await resume(await stepUpGrant(app, operator))).statusCode).toBe(204);
    expect(await haltFor(trader)).toBe(false);
    expect((await call(app, { method: 'POST', url: '/api/v1/test/start', token: trader })).statusCode).toBe(200);
  });

  it('the overview reports the halt, alerts about it and logs each change once', async () => {
    await halt();
    await halt();
    const halted = await overview();
    expect(halted.trading.global_halt).toBe(true);
    expect(halted.alerts).toEqual([HALT_ALERT]);
    expect(halted.workers.engine).toEqual({ status: 'halted', age_s: null });
    expect(halted.security_24h['admin.trading_halt']).toBe(1);

    await resume(await stepUpGrant(app, operator));
    const resumed = await overview();
    expect(resumed.trading.global_halt).toBe(false);
    expect(resumed.alerts).toEqual([]);
    expect(resumed.recent_security_events.map((event) => event.action)).toEqual(['admin.trading_resume', 'admin.trading_halt']);
    expect(resumed.recent_security_events[0]).toEqual({ ts: new Date(clock.now()).toISOString(), action: 'admin.trading_resume', ip: '127.0.0.1' });
  });

  it('the engine status needs a signed-in caller', async () => {
    expect((await call(app, { url: '/api/v1/quant/engine' })).statusCode).toBe(401);
  });
});

describe('overview', () => {
  it('counts the security events of the last 24 hours only, watched codes listed even at zero', async () => {
    const userId = app.service.store.userByEmail('tom@example.com')?.id ?? '';
    recordEvent(app.service.store, userId, 'auth.ip_allowlist_saved', null, clock.now() - 24 * 3600 * 1000 - 1);
    recordEvent(app.service.store, userId, 'risk.kill_switch_on', '10.0.0.9', clock.now());
    recordEvent(app.service.store, userId, 'risk.kill_switch_on', '10.0.0.9', clock.now());
    const answer = await overview();
    expect(answer.security_24h).toEqual({ 'admin.trading_halt': 0, 'admin.trading_resume': 0, 'risk.kill_switch_on': 2 });
    expect(answer.recent_security_events.map((event) => event.action)).toEqual(['risk.kill_switch_on', 'risk.kill_switch_on', 'auth.ip_allowlist_saved']);
  });

  it('reports provider calls with their average time and alerts about a failing provider', async () => {
    recordProviderCall(app.service.state.admin, 'prices', 120);
    recordProviderCall(app.service.state.admin, 'prices', 80);
    recordProviderCall(app.service.state.admin, 'broker', 300, 'timeout');
    const answer = await overview();
    expect(answer.providers.calls).toEqual({
      prices: { status: 'ok', ok: 2, fail: 0, avg_ms: 100 },
      broker: { status: 'down', ok: 0, fail: 1, avg_ms: 300 },
    });
    expect(answer.alerts).toEqual(['broker is failing: 1 of 1 calls failed (last error: timeout).']);
  });

  it('counts every account and the mails waiting in the local queue', async () => {
    // A used verification link leaves the queue; one still unread stays in it.
    const registered = await call(app, { method: 'POST', url: '/api/v1/auth/register', body: { email: 'unread@example.com', password: PASSWORD, accepted_terms: '2026-11-15' } });
    expect(registered.statusCode).toBe(201);
    const answer = await overview();
    expect(answer.trading.tenants).toBe(3);
    expect(answer.email).toMatchObject({ provider: 'local queue', queued: 1, sent_total: 0 });
  });

  it('warns when no master key is set, since sealed secrets would not outlive a restart', async () => {
    vi.stubEnv('QUIL_MASTER_KEYS', '');
    expect((await overview()).alerts).toEqual([NO_MASTER_KEY_ALERT]);
  });
});

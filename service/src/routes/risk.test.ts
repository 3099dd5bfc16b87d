import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { RiskLimits, RiskLimitsUpdate, ValidationItem } from '../../../contract';
import { call, session, stepUpGrant, testServer } from '../testing';
import { DEFAULT_RISK_LIMITS } from '../domain/accountSettings';

let app: FastifyInstance;
let token: string;

beforeEach(async () => {
  app = await testServer();
  token = (await session(app, 'ann@example.com')).access_token;
});

afterEach(() => app.close());

const limits: RiskLimitsUpdate = {
  max_order_value: 2500.5,
  max_daily_loss_pct: 2.5,
  max_exposure_pct: 60,
  max_open_positions: 8,
  max_strategy_allocation_pct: 20,
  window_start: '10:00',
  window_end: '15:30',
  approved_symbols: ['aapl', 'MSFT', 'AAPL'],
  pdt_guard: false,
};

const save = async (body: unknown, grant?: string) => call(app, { method: 'PUT', url: '/api/v1/risk', token, body, stepUp: grant });
const read = async () => (await call(app, { url: '/api/v1/risk', token })).json() as RiskLimits;

describe('risk limits', () => {
  it('start at the defaults with the kill switch off', async () => {
    expect(await read()).toEqual(DEFAULT_RISK_LIMITS);
  });

  it('saving needs a fresh confirmation, then stores the limits with tickers once each in capitals', async () => {
    const refused = await save(limits);
    expect(refused.statusCode).toBe(403);
    expect(refused.json()).toEqual({ detail: { error: 'step_up_required' } });
    expect(await read()).toEqual(DEFAULT_RISK_LIMITS);

    const saved = await save(limits, await stepUpGrant(app, token));
    expect(saved.statusCode).toBe(200);
    const expected = { ...limits, approved_symbols: ['AAPL', 'MSFT'], kill_switch: false };
    expect(saved.json()).toEqual(expected);
    expect(await read()).toEqual(expected);
  });

  it('a save never moves the kill switch', async () => {
    await call(app, { method: 'POST', url: '/api/v1/risk/kill-switch', token });
    const saved = await save({ ...limits, kill_switch: false }, await stepUpGrant(app, token));
    expect((saved.json() as RiskLimits).kill_switch).toBe(true);
  });

  it.each([
    ['an empty symbol list means any stock', { approved_symbols: [] }, { approved_symbols: null }],
    ['null symbols mean any stock', { approved_symbols: null }, { approved_symbols: null }],
    ['times with seconds are kept', { window_end: '15:59:30' }, { window_end: '15:59:30' }],
  ])('%s', async (_case, change, stored) => {
    const saved = await save({ ...limits, ...change }, await stepUpGrant(app, token));
    expect(saved.json()).toMatchObject(stored);
  });

  it.each([
    ['a negative order value', { max_order_value: -1 }, ['max_order_value: must be more than 0 and at most 10000000']],
    ['a loss limit above 100 %', { max_daily_loss_pct: 150 }, ['max_daily_loss_pct: must be more than 0 and at most 100']],
    ['part of a position', { max_open_positions: 2.5 }, ['max_open_positions: must be a whole number']],
    ['a number sent as text', { max_exposure_pct: '60' }, ['max_exposure_pct: must be a number']],
    ['a window that ends before it starts', { window_start: '15:00', window_end: '10:00' }, ['window_end: must be later than window_start']],
    ['a window outside the session', { window_start: '08:00' }, ['window_start: must lie within the regular session, 09:30 to 16:00 New York time']],
    ['a time that is not one', { window_end: '25:00' }, ['window_end: must be a time of day like 09:45']],
    ['a bad ticker', { approved_symbols: ['AAPL', '1X; DROP'] }, ['approved_symbols: not a ticker: 1X; DROP']],
    ['no pdt_guard', { pdt_guard: undefined }, ['pdt_guard: field required']],
    ['a pdt_guard that is not a yes or no', { pdt_guard: 'yes' }, ['pdt_guard: must be true or false']],
    ['symbols that are not a list', { approved_symbols: 'AAPL' }, ['approved_symbols: must be a list or null']],
    [
      'several problems at once',
      { max_order_value: 0, max_strategy_allocation_pct: 101 },
      ['max_order_value: must be more than 0 and at most 10000000', 'max_strategy_allocation_pct: must be more than 0 and at most 100'],
    ],
  ])('refuses %s with a list of messages and keeps what was stored', async (_case, change, messages) => {
    const refused = await save({ ...limits, ...change }, await stepUpGrant(app, token));
    expect(refused.statusCode).toBe(422);
    expect((refused.json() as { detail: ValidationItem[] }).detail.map((item) => item.msg)).toEqual(messages);
    expect(await read()).toEqual(DEFAULT_RISK_LIMITS);
  });
});

describe('kill switch', () => {
  it('is pulled without a confirmation and released only with one', async () => {
    const pulled = await call(app, { method: 'POST', url: '/api/v1/risk/kill-switch', token });
    expect(pulled.statusCode).toBe(200);
    expect(pulled.json()).toEqual({ ...DEFAULT_RISK_LIMITS, kill_switch: true });

    const refused = await call(app, { method: 'POST', url: '/api/v1/risk/kill-switch/release', token });
    expect(refused.statusCode).toBe(403);
    expect((await read()).kill_switch).toBe(true);

    const released = await call(app, { method: 'POST', url: '/api/v1/risk/kill-switch/release', token, stepUp: await stepUpGrant(app, token) });
    expect(released.json()).toEqual(DEFAULT_RISK_LIMITS);
  });

  it('is per account', async () => {
    const bob = (await session(app, 'bob@example.com')).access_token;
    await call(app, { method: 'POST', url: '/api/v1/risk/kill-switch', token });
    expect(((await call(app, { url: '/api/v1/risk', token: bob })).json() as RiskLimits).kill_switch).toBe(false);
  });

  it('refuses callers who are not signed in', async () => {
    const answer = await call(app, { method: 'POST', url: '/api/v1/risk/kill-switch' });
    expect(answer.statusCode).toBe(401);
  });
});

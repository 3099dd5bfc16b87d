import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { BrokerConnection, CreateStrategyRequest, DecisionLogEntry, ExecutionQuality, ReadinessReport, RunOnceResult, Session, Strategy, StrategyKindList, TradeApproval } from '../../../contract';
import { call, type ManualClock, session, settleBacktest as settleTestBacktest, signedInServer, signIn, stepUpGrant, STRATEGY_DRAFT } from '../testing';
import { accountSettings } from '../domain/accountSettings';
import { seal } from '../sealed';
import { PAPER_DAYS, REPLAY_DAYS } from '../domain/bot';
import { HALTED } from './strategies';

let app: FastifyInstance;
let clock: ManualClock;
let token: string;

beforeEach(async () => {
  ({ app, clock, token } = await signedInServer());
});

afterEach(() => app.close());

const path = (id: string | number, action = '') => `/api/v1/strategies/${encodeURIComponent(String(id))}${action ? `/${action}` : ''}`;

async function created(body: Partial<CreateStrategyRequest> = {}, as = token): Promise<Strategy> {
  const answer = await call(app, { method: 'POST', url: '/api/v1/strategies', token: as, body: { ...STRATEGY_DRAFT, ...body } });
  expect(answer.statusCode).toBe(201);
  return answer.json() as Strategy;
}

const act = (id: string | number, action: string, body?: unknown, as = token) =>
  call(app, { method: 'POST', url: path(id, action), token: as, body });

const list = async (as = token) => (await call(app, { url: '/api/v1/strategies', token: as })).json() as Strategy[];
const decisions = async (query = '', as = token) =>
  (await call(app, { url: `/api/v1/quant/decisions${query}`, token: as })).json() as DecisionLogEntry[];

/** A real-money account at a broker, with the bot authorised on it. */
async function realMoneyConnection(as = token): Promise<BrokerConnection> {
  app.service.state.brokers.live_trading = true;
  const label = 'Live account';
  const connected = await call(app, {
    method: 'POST',
    url: '/api/v1/brokerages',
    token: as,
    stepUp: await stepUpGrant(app, as),
    body: { provider: 'alpaca_live', label, credentials: { key_id: 'AKLIVE00001234', secret: 'live-secret-1234' } },
  });
  expect(connected.statusCode).toBe(201);
  const conn = connected.json() as BrokerConnection;
  const authorized = await call(app, {
    method: 'POST',
    url: `/api/v1/brokerages/${String(conn.id)}/authorize-trading`,
    token: as,
    body: { max_order_value: 1000, daily_notional_cap: 5000, confirm: `AUTHORIZE ${label}` },
  });
  expect(authorized.statusCode).toBe(200);
  return conn;
}

const settleBacktest = (id: string | number, reasons: string[]) => settleTestBacktest(app, 'ann@example.com', id, reasons);

function withTwoFactor(email = 'ann@example.com'): void {
  const user = app.service.store.userByEmail(email);
  if (!user) throw new Error('no such user');
  user.totpSecret = seal('JBSWY3DPEHPK3PXP');
}

describe('strategy kinds and drafts', () => {
  it('lists daily and legacy kinds with the flagship first, and a warning', async () => {
    const answer = (await call(app, { url: '/api/v1/strategies/kinds', token })).json() as StrategyKindList;
    expect(answer.warning).not.toBe('');
    const keys = Object.keys(answer.kinds);
    expect(keys[0]).toBe('morlesk_core');
    expect(answer.kinds.morlesk_core?.daily).toBe(true);
    expect(Object.values(answer.kinds).some((k) => !k.daily)).toBe(true);
  });

  it('creates a draft named after its kind when no name is given, with no backtest', async () => {
    const s = await created({ name: '  ' });
    expect(s).toMatchObject({ name: 'Morlesk Core', status: 'draft', version: 1, approval: 'ask', last_backtest: null, connection_id: null });
    expect(await list()).toEqual([s]);
  });

  it.each([
    ['no symbols', { symbols: [] }],
    ['a symbol that is no ticker', { symbols: ['AAPL', '../x'] }],
    ['an allocation of 0', { allocation_pct: 0 }],
    ['an allocation above 100', { allocation_pct: 101 }],
    ['a fractional allocation', { allocation_pct: 20.5 }],
    ['an unknown kind', { kind: 'martingale' }],
    ['an unknown approval mode', { approval: 'sometimes' }],
    ['a bet size outside the offered ones', { params: { ...STRATEGY_DRAFT.params, risk_per_trade_pct: 50 } }],
    ['a setting the kind does not take', { params: { ...STRATEGY_DRAFT.params, leverage: 3 } }],
  ])('refuses %s with a validation list and creates nothing', async (_case, change) => {
    const answer = await call(app, { method: 'POST', url: '/api/v1/strategies', token, body: { ...STRATEGY_DRAFT, ...change } });
    expect(answer.statusCode).toBe(422);
    expect(Array.isArray((answer.json() as { detail: unknown }).detail)).toBe(true);
    expect(await list()).toEqual([]);
  });

  it('names the problem of the settings as the form they came closest to', async () => {
    const params = { ...STRATEGY_DRAFT.params, risk_per_trade_pct: 50 };
    const answer = await call(app, { method: 'POST', url: '/api/v1/strategies', token, body: { ...STRATEGY_DRAFT, params } });
    expect(answer.json()).toEqual({
      detail: [{ msg: 'params.risk_per_trade_pct: must be one of: 0.5, 1, 2, 3', loc: ['body', 'params', 'risk_per_trade_pct'], type: 'enum' }],
    });
  });

  it("refuses another person's broker connection as if it did not exist", async () => {
    const other = (await session(app, 'bob@example.com')).access_token;
    const bobs = await realMoneyConnection(other);
    const answer = await call(app, { method: 'POST', url: '/api/v1/strategies', token, body: { ...STRATEGY_DRAFT, connection_id: bobs.id } });
    expect(answer.statusCode).toBe(404);
    expect(await list()).toEqual([]);
  });

  it.each([
    ['POST', 'backtest'],
    ['POST', 'activate'],
    ['POST', 'pause'],
    ['POST', 'approval'],
    ['GET', 'readiness'],
    ['DELETE', ''],
  ] as const)("%s %s on another person's strategy is 404 and changes nothing", async (method, action) => {
    const s = await created();
    const other = (await session(app, 'bob@example.com')).access_token;
    const answer = await call(app, { method, url: path(s.id, action), token: other, body: action === 'approval' ? { mode: 'auto' } : undefined });
    expect(answer.statusCode).toBe(404);
    expect(await list()).toEqual([s]);
  });
});

describe('the backtest gate and starting', () => {
  it('a start needs a backtest of the current version, and a failed gate refuses with its reasons', async () => {
    const s = await created();
    expect((await act(s.id, 'activate')).json()).toEqual({ detail: { error: 'backtest_required' } });

    const reasons = ['Only 7 trades in the test year; at least 10 are needed to judge it.', 'It fell 31.0% from a peak.'];
    settleBacktest(s.id, reasons);
    const refused = await act(s.id, 'activate');
    expect(refused.statusCode).toBe(409);
    expect(refused.json()).toEqual({ detail: { error: 'backtest_failed', reasons } });
    expect((await list())[0]?.status).toBe('draft');
  });

  it('the same strategy on the same day always gets the same backtest, its verdict matching its reasons', async () => {
    const a = (await act((await created()).id, 'backtest')).json() as Strategy;
    const b = (await act((await created()).id, 'backtest')).json() as Strategy;
    expect(a.last_backtest).toEqual(b.last_backtest);
    expect(a.last_backtest?.summary.window).toMatch(/^Out of sample \d{4}-\d{2}-\d{2} to 2026-03-04$/);
    expect(a.last_backtest?.gate.passed).toBe(a.last_backtest?.gate.reasons.length === 0);
  });

  it.each([
    ['the kill switch is on', () => (accountSettings(app.service.store, app.service.store.userByEmail('ann@example.com')!.id).risk.kill_switch = true), { error: 'kill_switch_engaged' }],
    ['trading is halted for everyone', () => (app.service.state.admin.global_halt = true), HALTED],
  ])('refuses to start while %s, even with a passing backtest', async (_case, engage, detail) => {
    const s = await created();
    settleBacktest(s.id, []);
    engage();
    const refused = await act(s.id, 'activate');
    expect(refused.statusCode).toBe(409);
    expect(refused.json()).toEqual({ detail });
    expect((await list())[0]?.status).toBe('draft');
  });

  it('a practice strategy starts after a passing backtest and writes its replayed decisions with reasoning', async () => {
    const s = await created();
    settleBacktest(s.id, []);
    const started = await act(s.id, 'activate');
    expect(started.statusCode).toBe(200);
    expect((started.json() as Strategy).status).toBe('active');

    const log = await decisions('?limit=1000');
    expect(log).toHaveLength(REPLAY_DAYS * STRATEGY_DRAFT.symbols.length);
    expect(log.every((d) => d.mode === 'replay' && d.inputs.reasoning !== undefined)).toBe(true);
    // Newest first.
    expect(log.map((d) => d.ts)).toEqual([...log.map((d) => d.ts)].sort().reverse());
    expect(await decisions('?limit=7')).toEqual(log.slice(0, 7));
  });

  it('a real-money start before the practice record is complete may be overridden, and only then', async () => {
    const conn = await realMoneyConnection();
    withTwoFactor();
    const s = await created({ connection_id: conn.id });
    settleBacktest(s.id, []);

    const refused = await act(s.id, 'activate');
    expect(refused.statusCode).toBe(409);
    const detail = (refused.json() as { detail: { error: string; failed: string[]; can_override: boolean } }).detail;
    expect(detail.error).toBe('not_ready_for_live');
    expect(detail.can_override).toBe(true);
    expect(detail.failed).toContain(`${PAPER_DAYS} trading days on practice money`);
    expect((await list())[0]?.status).toBe('draft');

    const accepted = await act(s.id, 'activate', { accept_unproven: true });
    expect(accepted.statusCode).toBe(200);
    expect((accepted.json() as Strategy).status).toBe('active');
  });

  it('without two-factor authentication a real-money start cannot be overridden', async () => {
    const conn = await realMoneyConnection();
    const s = await created({ connection_id: conn.id });
    settleBacktest(s.id, []);
    const refused = await act(s.id, 'activate', { accept_unproven: true });
    expect(refused.statusCode).toBe(409);
    expect(refused.json()).toMatchObject({ detail: { error: 'not_ready_for_live', can_override: false, failed: expect.arrayContaining(['Two-factor authentication is on']) } });
    expect((await list())[0]?.status).toBe('draft');
  });

  it('the readiness report counts its checks and names the earliest end of the practice period', async () => {
    const s = await created();
    settleBacktest(s.id, []);
    const report = (await call(app, { url: path(s.id, 'readiness'), token })).json() as ReadinessReport;
    expect(report.total).toBe(report.checks.length);
    expect(report.passed).toBe(report.checks.filter((c) => c.passed).length);
    expect(report.ready).toBe(false);
    expect(new Set(report.checks.map((c) => c.group))).toEqual(new Set(['out_of_sample', 'paper', 'operations']));
    // 2026-03-04 is a Wednesday: twenty trading days later, weekends skipped.
    expect(report.earliest_paper_completion).toBe('2026-04-01');
  });

  it('a strategy stops when its broker connection is disconnected', async () => {
    const conn = await realMoneyConnection();
    withTwoFactor();
    const s = await created({ connection_id: conn.id });
    settleBacktest(s.id, []);
    await act(s.id, 'activate', { accept_unproven: true });
    await call(app, { method: 'DELETE', url: `/api/v1/brokerages/${String(conn.id)}`, token });
    expect((await list())[0]?.status).toBe('paused');
  });
});

describe('pausing, approval mode and deleting', () => {
  it('an active strategy cannot be deleted until it is paused', async () => {
    const s = await created();
    settleBacktest(s.id, []);
    await act(s.id, 'activate');
    expect((await call(app, { method: 'DELETE', url: path(s.id), token })).statusCode).toBe(409);
    expect(((await act(s.id, 'pause')).json() as Strategy).status).toBe('paused');
    expect((await call(app, { method: 'DELETE', url: path(s.id), token })).statusCode).toBe(204);
    expect(await list()).toEqual([]);
  });

  it('switches the approval mode in any status and refuses other words', async () => {
    const s = await created();
    expect(((await act(s.id, 'approval', { mode: 'auto' })).json() as Strategy).approval).toBe('auto');
    expect((await act(s.id, 'approval', { mode: 'never' })).statusCode).toBe(422);
    expect((await list())[0]?.approval).toBe('auto');
  });
});

describe('evaluating once and execution quality', () => {
  it('with nothing active the evaluation finds no orders', async () => {
    await created();
    expect((await act('run-once', '')).json()).toEqual({ results: [] });
  });

  it('evaluates each active strategy once per day and logs what it decided', async () => {
    const s = await created({ approval: 'auto', kind: 'trend_ema' });
    settleBacktest(s.id, []);
    await act(s.id, 'activate');
    const before = (await decisions('?limit=1000')).length;

    const first = (await act('run-once', '')).json() as RunOnceResult;
    const log = await decisions('?limit=1000');
    const today = log.slice(0, log.length - before);
    expect(today).toHaveLength(STRATEGY_DRAFT.symbols.length);
    expect(today.every((d) => d.mode === 'paper')).toBe(true);
    const orders = today.filter((d) => d.action === 'enter' || d.action === 'exit');
    expect(orders.length).toBeGreaterThan(0);
    expect(first.results.map((r) => r.symbol)).toEqual(orders.map((d) => d.symbol));

    const again = (await act('run-once', '')).json() as RunOnceResult;
    expect(again.results).toEqual([{ note: `${s.name} was already evaluated today.` }]);
    expect(await decisions('?limit=1000')).toHaveLength(log.length);

    const quality = (await call(app, { url: '/api/v1/trading/execution-quality?days=30', token })).json() as ExecutionQuality;
    expect(quality.strategy.orders).toBe(orders.filter((d) => d.order_id).length);
  });

  it('outside the trading window new buys are refused and counted as skipped by timing rules', async () => {
    const s = await created({ approval: 'auto', kind: 'trend_ema' });
    settleBacktest(s.id, []);
    await act(s.id, 'activate');
    // 16:00 in New York: the default window closed at 15:45.
    clock.advance(6 * 3600);
    token = ((await signIn(app, 'ann@example.com')).json() as Session).access_token;
    const { results } = (await act('run-once', '')).json() as RunOnceResult;
    const buys = results.filter((r) => r.action === 'enter');
    expect(buys.length).toBeGreaterThan(0);
    expect(buys.every((r) => r.state === 'rejected_by_risk_engine' && r.reason?.includes('outside_trading_window'))).toBe(true);
    const quality = (await call(app, { url: '/api/v1/trading/execution-quality?days=30', token })).json() as ExecutionQuality;
    expect(quality.strategy).toMatchObject({ orders: 0, skipped_by_timing_rules: buys.length });
  });

  it('replayed decisions are not counted as orders', async () => {
    const s = await created();
    settleBacktest(s.id, []);
    await act(s.id, 'activate');
    const quality = (await call(app, { url: '/api/v1/trading/execution-quality?days=30', token })).json() as ExecutionQuality;
    expect(quality.strategy).toMatchObject({ orders: 0, fill_rate_pct: null, avg_slippage_bps: null, median_seconds_to_fill: null });
  });
});

describe('asking first', () => {
  it("an evaluation queues the trades of an asking strategy that the risk engine let through, and no others", async () => {
    // Momentum buys whatever rose over the last six months, so it finds trades from an empty start.
    const symbols = ['AAPL', 'MSFT', 'NVDA', 'COST', 'XOM', 'KO', 'HD', 'MA', 'ORCL', 'CRM'];
    const s = await created({ approval: 'ask', kind: 'ts_momentum', symbols });
    settleBacktest(s.id, []);
    await act(s.id, 'activate');
    const { results } = (await act('run-once', '')).json() as RunOnceResult;
    const waiting = results.filter((r) => r.state === 'awaiting_approval');
    expect(waiting.length).toBeGreaterThan(0);
    expect(results.filter((r) => r.state !== 'awaiting_approval').every((r) => r.state === 'rejected_by_risk_engine' && r.reason)).toBe(true);
    const queue = (await call(app, { url: '/api/v1/approvals', token })).json() as TradeApproval[];
    expect(queue.map((t) => [t.strategy, t.side, t.symbol])).toEqual(waiting.map((r) => [s.name, 'buy', r.symbol]));
    const log = await decisions();
    for (const t of queue) expect(log.find((d) => d.symbol === t.symbol && d.mode === 'paper')).toMatchObject({ action: 'enter', order_state: 'awaiting_approval', proposal: { qty: t.qty, price: t.price } });
  });
});

describe('the IP allow-list', () => {
  it.each([
    ['GET', '/api/v1/strategies/kinds'],
    ['GET', '/api/v1/strategies'],
    ['POST', '/api/v1/strategies'],
    ['POST', '/api/v1/strategies/stg-1/backtest'],
    ['POST', '/api/v1/strategies/stg-1/activate'],
    ['POST', '/api/v1/strategies/stg-1/pause'],
    ['POST', '/api/v1/strategies/stg-1/approval'],
    ['GET', '/api/v1/strategies/stg-1/readiness'],
    ['DELETE', '/api/v1/strategies/stg-1'],
    ['POST', '/api/v1/strategies/run-once'],
    ['GET', '/api/v1/trading/execution-quality?days=30'],
    ['GET', '/api/v1/quant/decisions?limit=300'],
  ] as const)('%s %s refuses a caller outside the account allow-list', async (method, url) => {
    const s = await created();
    expect(s.id).toBe('stg-1');
    const user = app.service.store.userByEmail('ann@example.com');
    accountSettings(app.service.store, user?.id ?? '').allowList = ['203.0.113.7'];
    const body = method === 'POST' && url === '/api/v1/strategies' ? STRATEGY_DRAFT : url.endsWith('/approval') ? { mode: 'auto' } : undefined;
    const answer = await call(app, { method, url, token, body });
    expect(answer.statusCode).toBe(403);
    expect((answer.json() as { detail: unknown }).detail).toMatch(/IP allow-list/);
    accountSettings(app.service.store, user?.id ?? '').allowList = [];
    expect(await list()).toEqual([s]);
  });
});

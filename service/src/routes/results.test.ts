import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { DecisionLogEntry, PerformanceReport, Strategy, TrackRecord, Wallet } from '../../../contract';
import { seedDemoHistory } from '../domain/demoHistory';
import { RELIABLE_AFTER } from '../domain/results';
import { call, clockedServer, session, type ManualClock, STRATEGY_DRAFT } from '../testing';

const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);

describe('the measured record', () => {
  let app: FastifyInstance;
  let clock: ManualClock;
  let ann: string;
  beforeEach(async () => {
    ({ app, clock } = await clockedServer());
    ann = (await session(app, 'ann@example.com')).access_token;
  });
  afterEach(() => app.close());

  const get = async <T>(url: string, token = ann) => (await call(app, { url, token })).json() as T;
  const withHistory = () => seedDemoHistory(app.service, app.service.store.userByEmail('ann@example.com')!.id);

  it('a person whose bot never traded has one snapshot of the practice account and nothing else', async () => {
    const report = await get<PerformanceReport>('/api/v1/quant/performance');
    expect(report.equity_curve).toEqual([{ day: '2026-03-04', equity: 100000 }]);
    expect(report.overall.trades).toBe(0);
    expect(report.by_strategy).toEqual([]);
    expect(report.decisions_30d).toEqual({});
    expect(report.risk_rejections).toEqual({});
  });

  it('agrees with the accounts it is measured on: the practice account and the broker account the bot traded', async () => {
    withHistory();
    const report = await get<PerformanceReport>('/api/v1/quant/performance');
    const { accounts } = await get<Wallet>('/api/v1/wallet');
    expect(accounts.map((a) => a.provider)).toEqual(['paper', 'alpaca_paper']);
    expect(report.equity_curve.length).toBe(report.equity_stats.days);
    expect(report.equity_curve.length).toBeGreaterThan(20);
    expect(report.equity_curve.at(-1)?.equity).toBeCloseTo(sum(accounts.map((a) => a.equity ?? 0)), 2);
    expect(report.equity_curve[0]?.equity).toBeCloseTo(200_000, -3);
    expect(sum(report.by_strategy.map((s) => s.trades))).toBe(report.overall.trades);
    expect(report.equity_stats.max_drawdown).toBeLessThanOrEqual(0);
  });

  it('days are weekdays in order, ending today', async () => {
    withHistory();
    const days = (await get<PerformanceReport>('/api/v1/quant/performance')).equity_curve.map((p) => p.day);
    expect([...days].sort()).toEqual(days);
    expect(days.at(-1)).toBe(new Date(clock.now()).toISOString().slice(0, 10));
    expect(days.every((d) => ![0, 6].includes(new Date(`${d}T00:00:00Z`).getUTCDay()))).toBe(true);
  });

  it('counts the decisions of the last 30 days as the log holds them, and the risk engine\'s refusals among them', async () => {
    withHistory();
    const report = await get<PerformanceReport>('/api/v1/quant/performance');
    const log = await get<DecisionLogEntry[]>('/api/v1/quant/decisions?limit=1000');
    const recent = log.filter((d) => Date.parse(d.ts) >= clock.now() - 30 * 24 * 3600 * 1000);
    expect(sum(Object.values(report.decisions_30d))).toBe(recent.length);
    expect(report.decisions_30d.none).toBe(recent.filter((d) => d.action === 'skip').length);
    expect(report.decisions_30d.enter).toBe(recent.filter((d) => d.action === 'enter').length);
    const refusals = recent.flatMap((d) => (d.risk.approved === false ? (d.risk.reasons ?? []) : []));
    expect(sum(Object.values(report.risk_rejections))).toBe(refusals.length);
  });

  it("lists the person's strategies, each with its own round trips", async () => {
    withHistory();
    const s = (await call(app, { method: 'POST', url: '/api/v1/strategies', token: ann, body: STRATEGY_DRAFT })).json() as Strategy;
    const report = await get<PerformanceReport>('/api/v1/quant/performance');
    const strategies = await get<Strategy[]>('/api/v1/strategies');
    expect(report.by_strategy.map((r) => [r.strategy_id, r.name, r.status])).toEqual(strategies.map((x) => [x.id, x.name, x.status]));
    expect(report.by_strategy.at(-1)).toMatchObject({ strategy_id: s.id, trades: 0 });
    const log = await get<DecisionLogEntry[]>('/api/v1/quant/decisions?limit=1000');
    // A strategy that buys once and sells everything closes one round trip per filled sale.
    for (const row of report.by_strategy) {
      expect(row.trades).toBe(log.filter((d) => String(d.id).startsWith(`${row.strategy_id}-`) && d.action === 'exit' && d.order_state === 'filled').length);
    }
  });

  it.each(['/api/v1/quant/performance', '/api/v1/research/track-record'])('%s needs a signed-in caller', async (url) => {
    expect((await call(app, { url })).statusCode).toBe(401);
  });
});

describe('the signal track record', () => {
  it('marks a source reliable only with enough scored reports, and adds the sources up', async () => {
    const { app } = await clockedServer();
    const token = (await session(app, 'ann@example.com')).access_token;
    const record = (await call(app, { url: '/api/v1/research/track-record', token })).json() as TrackRecord;
    const sources = Object.values(record.by_provider);
    expect(sources.length).toBeGreaterThan(0);
    for (const s of sources) {
      expect(s.reliable).toBe(s.scored >= RELIABLE_AFTER);
      expect(s.hit_rate).toBeGreaterThanOrEqual(0);
      expect(s.hit_rate).toBeLessThanOrEqual(1);
    }
    expect(record.scored).toBe(sum(sources.map((s) => s.scored)));
    expect(record.base_rate_up).toBeGreaterThan(0);
    expect(record.base_rate_up).toBeLessThan(1);
    await app.close();
  });
});

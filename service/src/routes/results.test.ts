import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { DecisionLogEntry, PerformanceReport, PracticePortfolio, Strategy, TrackRecord } from '../../../contract';
import { call, clockedServer, session, type ManualClock, STRATEGY_DRAFT } from '../testing';
import { equityStats, RELIABLE_AFTER } from './results';

const curve = (values: number[]) => values.map((equity, i) => ({ day: `2026-03-${String(i + 2).padStart(2, '0')}`, equity }));
const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);

describe('equity statistics', () => {
  it('a single snapshot has no return, drawdown or Sharpe ratio', () => {
    expect(equityStats(curve([100]))).toEqual({ days: 1, sharpe: null });
  });

  it.each([
    [[100, 80, 120, 90], 0.9 - 1, -0.25],
    [[100, 110, 121], 0.21, 0],
    [[0, 100, 50], undefined, -0.5],
    [[100, 0, -20], -1.2, -1.2],
  ])('the curve %j', (values, total, drawdown) => {
    const stats = equityStats(curve(values));
    if (total === undefined) expect(stats).not.toHaveProperty('total_return');
    else expect(stats.total_return).toBeCloseTo(total, 10);
    expect(stats.max_drawdown).toBeCloseTo(drawdown, 10);
    expect(Number.isFinite(stats.sharpe ?? 0)).toBe(true);
  });
});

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

  it('agrees with the practice account it is measured on', async () => {
    const report = await get<PerformanceReport>('/api/v1/quant/performance');
    const practice = await get<PracticePortfolio>('/api/v1/quant/portfolio');
    expect(report.equity_curve.length).toBe(report.equity_stats.days);
    expect(report.equity_curve.at(-1)?.equity).toBe(practice.equity);
    expect(report.equity_curve[0]?.equity).toBe(practice.start_cash);
    expect(report.equity_stats.total_return).toBeCloseTo(practice.total_return, 10);
    expect(report.overall.trades).toBe(practice.closed_positions.length);
    expect(report.overall.realized_pnl).toBeCloseTo(practice.realized_pnl, 2);
    expect(sum(report.by_strategy.map((s) => s.trades))).toBe(report.overall.trades);
    expect(report.equity_stats.max_drawdown).toBeLessThanOrEqual(0);
  });

  it('days are weekdays in order, ending today', async () => {
    const days = (await get<PerformanceReport>('/api/v1/quant/performance')).equity_curve.map((p) => p.day);
    expect([...days].sort()).toEqual(days);
    expect(days.at(-1)).toBe(new Date(clock.now()).toISOString().slice(0, 10));
    expect(days.every((d) => ![0, 6].includes(new Date(`${d}T00:00:00Z`).getUTCDay()))).toBe(true);
  });

  it('is the same on every call and differs between people', async () => {
    const first = await get<PerformanceReport>('/api/v1/quant/performance');
    expect(await get<PerformanceReport>('/api/v1/quant/performance')).toEqual(first);
    const bob = (await session(app, 'bob@example.com')).access_token;
    expect((await get<PerformanceReport>('/api/v1/quant/performance', bob)).equity_curve).not.toEqual(first.equity_curve);
  });

  it('lists only decisions that happened, evaluations without a signal first', async () => {
    const report = await get<PerformanceReport>('/api/v1/quant/performance');
    expect(Object.keys(report.decisions_30d)[0]).toBe('none');
    expect(Object.values(report.decisions_30d).every((n) => Number.isInteger(n) && n > 0)).toBe(true);
    expect(Object.values(report.risk_rejections).every((n) => Number.isInteger(n) && n > 0)).toBe(true);
  });

  it("includes the person's strategies and what their decision log holds for the last 30 days", async () => {
    const before = await get<PerformanceReport>('/api/v1/quant/performance');
    const s = (await call(app, { method: 'POST', url: '/api/v1/strategies', token: ann, body: STRATEGY_DRAFT })).json() as Strategy;
    await call(app, { method: 'POST', url: `/api/v1/strategies/${s.id}/backtest`, token: ann });
    expect((await call(app, { method: 'POST', url: `/api/v1/strategies/${s.id}/activate`, token: ann })).statusCode).toBe(200);
    const log = await get<DecisionLogEntry[]>('/api/v1/quant/decisions?limit=1000');
    const recent = log.filter((d) => Date.parse(d.ts) >= clock.now() - 30 * 24 * 3600 * 1000);
    expect(recent.length).toBeGreaterThan(0);

    const after = await get<PerformanceReport>('/api/v1/quant/performance');
    expect(after.by_strategy.at(-1)).toMatchObject({ strategy_id: s.id, name: s.name, kind: 'morlesk_core', status: 'active', trades: 0 });
    expect(sum(Object.values(after.decisions_30d))).toBe(sum(Object.values(before.decisions_30d)) + recent.length);
    const skipped = recent.filter((d) => d.action === 'skip').length;
    expect(after.decisions_30d.none).toBe((before.decisions_30d.none ?? 0) + skipped);
    const refusals = log.flatMap((d) => (d.risk.approved === false ? (d.risk.reasons ?? []) : []));
    expect(sum(Object.values(after.risk_rejections))).toBe(sum(Object.values(before.risk_rejections)) + refusals.length);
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

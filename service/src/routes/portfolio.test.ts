import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { PortfolioRisk, PortfolioRiskFigures, PracticePortfolio } from '../../../contract';
import { evaluate } from '../domain/bot';
import { weekdaysFrom } from '../domain/calendar';
import { strategiesOf } from '../state/strategies';
import { call, clockedServer, session, settleBacktest, stepUpGrant, STRATEGY_DRAFT } from '../testing';

const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);

let app: FastifyInstance;
let ann: string;
beforeEach(async () => {
  ({ app } = await clockedServer());
  ann = (await session(app, 'ann@example.com')).access_token;
  // A strategy that has traded the practice account on its own for two months.
  const draft = { ...STRATEGY_DRAFT, kind: 'ts_momentum', symbols: ['AAPL', 'MSFT', 'NVDA', 'COST', 'KO', 'HD', 'MA', 'CRM'], approval: 'auto' };
  const created = (await call(app, { method: 'POST', url: '/api/v1/strategies', token: ann, body: draft })).json() as { id: string };
  settleBacktest(app, 'ann@example.com', created.id);
  const userId = app.service.store.userByEmail('ann@example.com')!.id;
  const s = strategiesOf(app.service.state.strategies, userId)[0]!;
  s.status = 'active';
  for (let back = 40; back >= 1; back--) evaluate(app.service, userId, s, weekdaysFrom('2026-03-04', -back));
});
afterEach(() => app.close());

const get = async <T>(url: string, token = ann) => (await call(app, { url, token })).json() as T;

describe('the practice account', () => {
  it('adds up: cash and holdings make the value, closed trades the realized result', async () => {
    const p = await get<PracticePortfolio>('/api/v1/quant/portfolio');
    expect(p.closed_positions.length + p.positions.length).toBeGreaterThan(0);
    expect(p.cash + sum(p.positions.map((x) => x.value))).toBeCloseTo(p.equity, 1);
    expect(sum(p.closed_positions.map((c) => c.pnl))).toBeCloseTo(p.realized_pnl, 1);
    expect(sum(p.positions.map((x) => x.unrealized))).toBeCloseTo(p.unrealized_pnl, 1);
    expect(p.total_return).toBeCloseTo(p.equity / p.start_cash - 1, 10);
    expect(p.equity - p.start_cash).toBeCloseTo(p.realized_pnl + p.unrealized_pnl, 1);
    expect(p.closed_stats.trades).toBe(p.closed_positions.length);
    expect(p.cash).toBeGreaterThanOrEqual(0);
  });

  it('prices each position at its last close, with its return as a fraction', async () => {
    const p = await get<PracticePortfolio>('/api/v1/quant/portfolio');
    for (const x of p.positions) {
      expect(x.value).toBeCloseTo(x.qty * x.price, 1);
      expect(x.unrealized_pct).toBeCloseTo(x.price / x.avg_price - 1, 4);
      expect(x.price_is_live).toBe(true);
    }
    for (const c of p.closed_positions) {
      expect(c.entry_t.slice(0, 10) <= c.exit_t.slice(0, 10)).toBe(true);
      expect(c.ret).toBeCloseTo(c.exit_px / c.entry_px - 1, 4);
    }
  });
});

describe('portfolio risk', () => {
  it('the route measures the practice holdings, or says that nothing is held', async () => {
    const p = await get<PracticePortfolio>('/api/v1/quant/portfolio');
    const risk = await get<PortfolioRisk>('/api/v1/quant/portfolio-risk');
    if (p.positions.length === 0) {
      expect(risk).toEqual({ note: expect.stringMatching(/Nothing is held/) });
      return;
    }
    const figures = risk as PortfolioRiskFigures;
    const largest = [...p.positions].sort((a, b) => b.value - a.value)[0];
    expect(figures.concentration.largest).toBe(largest?.symbol);
    expect(figures.invested_fraction).toBeCloseTo((p.equity - p.cash) / p.equity, 6);
  });
});

describe('the money routes', () => {
  const ROUTES = ['/api/v1/quant/portfolio', '/api/v1/quant/portfolio-risk', '/api/v1/quant/performance', '/api/v1/quant/engine'];

  it.each(ROUTES)('%s needs a signed-in caller', async (url) => {
    expect((await call(app, { url })).statusCode).toBe(401);
  });

  it.each(ROUTES)('%s refuses an address outside the IP allow-list', async (url) => {
    const saved = await call(app, { method: 'PUT', url: '/api/v1/security/ip-allowlist', token: ann, body: { entries: ['203.0.113.7'] }, stepUp: await stepUpGrant(app, ann) });
    expect(saved.statusCode).toBe(200);
    const answer = await call(app, { url, token: ann });
    expect(answer.statusCode).toBe(403);
    expect(answer.json()).toEqual({ detail: expect.stringMatching(/IP allow-list/) });
  });
});

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { PortfolioRisk, PortfolioRiskFigures, PracticePortfolio, PracticePosition } from '../../../contract';
import { call, clockedServer, session, stepUpGrant } from '../testing';
import { portfolioRisk } from './portfolio';
import { practicePortfolio, replayPracticeAccount } from './practiceHistory';

const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);

let app: FastifyInstance;
let ann: string;
beforeEach(async () => {
  ({ app } = await clockedServer());
  ann = (await session(app, 'ann@example.com')).access_token;
});
afterEach(() => app.close());

const get = async <T>(url: string, token = ann) => (await call(app, { url, token })).json() as T;

describe('the practice account', () => {
  it('adds up: cash and holdings make the value, closed trades the realized result', async () => {
    const p = await get<PracticePortfolio>('/api/v1/quant/portfolio');
    expect(p.cash + sum(p.positions.map((x) => x.value))).toBeCloseTo(p.equity, 1);
    expect(sum(p.closed_positions.map((c) => c.pnl))).toBeCloseTo(p.realized_pnl, 1);
    expect(sum(p.positions.map((x) => x.unrealized))).toBeCloseTo(p.unrealized_pnl, 1);
    expect(p.total_return).toBeCloseTo(p.equity / p.start_cash - 1, 10);
    expect(p.closed_stats.trades).toBe(p.closed_positions.length);
    expect(p.cash).toBeGreaterThanOrEqual(0);
  });

  it('prices each position at its last close, with its return as a fraction', () => {
    // Across many people, so open and closed positions are both met whatever the seeds give.
    const accounts = Array.from({ length: 12 }, (_, i) => practicePortfolio(replayPracticeAccount(`person-${i}`, Date.parse('2026-03-04T15:00:00Z'))));
    const open = accounts.flatMap((p) => p.positions);
    const closed = accounts.flatMap((p) => p.closed_positions);
    expect(open.length).toBeGreaterThan(0);
    expect(closed.length).toBeGreaterThan(0);
    for (const x of open) {
      expect(x.value).toBeCloseTo(x.qty * x.price, 1);
      expect(x.unrealized_pct).toBeCloseTo(x.price / x.avg_price - 1, 10);
      expect(Math.abs(x.unrealized_pct)).toBeLessThan(1);
    }
    for (const c of closed) {
      expect(c.entry_t.slice(0, 10) <= c.exit_t.slice(0, 10)).toBe(true);
      expect(c.ret).toBeCloseTo(c.exit_px / c.entry_px - 1, 10);
    }
  });
});

function position(symbol: string, value: number): PracticePosition {
  return { symbol, qty: 1, avg_price: value, price: value, price_is_live: true, value, unrealized: 0, unrealized_pct: 0, opened_day: '2026-03-02' };
}

describe('portfolio risk', () => {
  const practice = (positions: PracticePosition[], equity: number): PracticePortfolio => ({
    equity,
    cash: equity - sum(positions.map((p) => p.value)),
    start_cash: equity,
    unrealized_pnl: 0,
    realized_pnl: 0,
    total_return: 0,
    positions,
    closed_positions: [],
    closed_stats: { trades: 0, win_rate: 0, profit_factor: null, avg_return: 0, best: 0, worst: 0 },
  });
  const now = Date.parse('2026-03-04T15:00:00Z');

  it('nothing held gives a note instead of figures', () => {
    expect(portfolioRisk(practice([], 1000), now)).toEqual({ note: expect.stringMatching(/Nothing is held/) });
  });

  it('measures concentration and the invested share from the holdings', () => {
    const risk = portfolioRisk(practice([position('AAPL', 3000), position('KO', 1000)], 10000), now) as PortfolioRiskFigures;
    expect(risk.concentration).toEqual({ effective_positions: expect.closeTo(1 / (0.75 ** 2 + 0.25 ** 2), 10), largest: 'AAPL', largest_weight: 0.75 });
    expect(risk.invested_fraction).toBeCloseTo(0.4, 10);
    expect(risk.vol_annual).toBeGreaterThan(0);
    expect(risk.var95_1d_usd).toBe(Math.round(risk.var95_1d_parametric * 4000));
    expect(risk.cvar95_1d_historical).toBeGreaterThan(0);
  });

  it('an account worth nothing reports nothing invested rather than dividing by zero', () => {
    const risk = portfolioRisk(practice([position('AAPL', 3000)], 0), now) as PortfolioRiskFigures;
    expect(risk.invested_fraction).toBe(0);
  });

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

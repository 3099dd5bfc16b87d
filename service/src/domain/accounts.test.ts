import { describe, expect, it } from 'vitest';
import type { PortfolioRiskFigures, PracticePortfolio, PracticePosition } from '../../../contract';
import type { Fill } from '../state/portfolio';
import { bookOf, closedStats, portfolioRisk } from './accounts';

const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);

describe('the book of an account', () => {
  const fill = (side: 'buy' | 'sell', qty: number, price: number, day: string, extra: Partial<Fill> = {}): Fill => ({
    id: `f-${day}-${side}`,
    account: 'paper',
    strategy_id: 'stg-1',
    strategy: 'Trend',
    kind: 'trend_ema',
    symbol: 'KO',
    side,
    qty,
    price,
    day,
    ts: `${day}T15:00:00.000Z`,
    stop: side === 'buy' ? price - 5 : null,
    order_id: `o-${day}`,
    ...extra,
  });
  const fills = [
    fill('buy', 10, 100, '2026-03-02'),
    fill('buy', 10, 110, '2026-03-03'),
    fill('sell', 5, 120, '2026-03-04'),
    fill('buy', 4, 50, '2026-03-04', { strategy_id: 'stg-2', strategy: 'Dips' }),
    fill('buy', 1, 1, '2026-03-02', { account: 'brk-9' }),
  ];

  it('holds each strategy\'s shares at their average cost, and a sale closes a round trip at that cost', () => {
    const book = bookOf(fills, 'paper', 10_000);
    expect(book.cash).toBe(10_000 - 1000 - 1100 + 600 - 200);
    expect(book.lots.map((l) => [l.strategy_id, l.symbol, l.qty, l.cost])).toEqual([
      ['stg-1', 'KO', 15, 105],
      ['stg-2', 'KO', 4, 50],
    ]);
    expect(book.closed).toEqual([
      expect.objectContaining({ strategy_id: 'stg-1', strategy: 'Trend', qty: 5, entry_px: 105, exit_px: 120, pnl: 75, entry_t: '2026-03-02T15:00:00.000Z', exit_t: '2026-03-04T15:00:00.000Z' }),
    ]);
    expect(book.closed[0]?.ret).toBeCloseTo(120 / 105 - 1, 12);
  });

  it('as of a day it counts only the fills up to that day, and only its own account', () => {
    const book = bookOf(fills, 'paper', 10_000, '2026-03-02');
    expect(book.cash).toBe(9_000);
    expect(book.lots.map((l) => l.qty)).toEqual([10]);
    expect(bookOf(fills, 'brk-9', 500).lots.map((l) => l.qty)).toEqual([1]);
  });

  it('a sale of everything leaves no lot, and one of what is not held changes nothing', () => {
    const emptied = bookOf([...fills.slice(0, 2), fill('sell', 20, 90, '2026-03-05')], 'paper', 0);
    expect(emptied.lots).toEqual([]);
    expect(emptied.closed[0]).toMatchObject({ qty: 20, pnl: -300 });
    expect(bookOf([fill('sell', 3, 10, '2026-03-02')], 'paper', 0)).toEqual({ cash: 0, lots: [], closed: [] });
  });

  it('closed round trips give their win rate, and a profit factor only when something lost', () => {
    const trip = (pnl: number, ret: number) => ({ symbol: 'A', strategy: 's', entry_t: '', exit_t: '', qty: 1, entry_px: 1, exit_px: 1, pnl, ret });
    expect(closedStats([trip(10, 0.1), trip(-5, -0.05)])).toEqual({ trades: 2, win_rate: 0.5, profit_factor: 2, avg_return: 0.025, best: 0.1, worst: -0.05 });
    expect(closedStats([trip(10, 0.1)]).profit_factor).toBeNull();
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
});

// Large strategy-lab answers for the page benchmark: a comparison of every strategy over ten
// years and a backtest with thousands of trades.
import type { BacktestMetrics, BacktestResult, BacktestTrade, EquityPoint, StrategyComparison } from '../../contract';
import { random, weekdays } from './data';

const TITLES = ['Morlesk Core', 'EMA crossover', 'Donchian breakout', 'Time-series momentum', 'RSI mean reversion', 'MACD trend', 'Bollinger reversion'];

function metrics(seed: number): BacktestMetrics {
  const next = random(seed);
  return {
    total_return: next() - 0.3,
    cagr: next() * 0.1,
    sharpe: next() * 2 - 0.5,
    sortino: next() * 3 - 0.5,
    max_drawdown: -next() * 0.4,
    max_drawdown_days: Math.round(next() * 400),
    win_rate: 0.4 + next() * 0.2,
    trades: Math.round(next() * 500),
    profit_factor: next() > 0.1 ? 0.8 + next() : null,
    avg_trade_return: next() * 0.02 - 0.005,
    avg_bars_held: next() * 20,
    psr: next(),
    dsr: next(),
    trials: 7,
    costs_paid: next() * 20000,
    exposure_pct: next() * 100,
    exits: { signal: 300, stop: 150, time: 50 },
    edge_verdict: { level: ['evidence', 'weak', 'none'][seed % 3]!, summary: 'Made-up figures.', reasons: ['one', 'two'] },
    benchmark: { total_return: 0.9, sharpe: 0.7, max_drawdown: -0.34, beta: 0.6, alpha_annual: 0.01, information_ratio: 0.2 },
  };
}

function equity(times: string[], seed: number): EquityPoint[] {
  const next = random(seed);
  let e = 100000;
  return times.map((t) => {
    e *= 1 + (next() - 0.49) * 0.02;
    return { t, equity: e };
  });
}

/** Seven strategies, each with a curve of `points` days. */
export function bigComparison(points: number): StrategyComparison {
  const times = weekdays('2015-01-01', points);
  return {
    rows: TITLES.map((title, k) => ({ strategy: `s${k}`, title, equity_curve: equity(times, 300 + k), metrics: metrics(k) })),
    benchmark_curve: equity(times, 299),
    note: 'Every strategy runs with its default parameters.',
  };
}

/** A ten-year backtest with `count` closed trades. */
export function bigBacktest(count: number): BacktestResult {
  const times = weekdays('2015-01-01', 2500);
  const next = random(42);
  const curve = equity(times, 41);
  const trades: BacktestTrade[] = Array.from({ length: count }, (_, i) => {
    const at = Math.floor((i / count) * 2490);
    const entry = 50 + next() * 200;
    const ret = (next() - 0.48) * 0.1;
    const qty = 1 + Math.floor(next() * 900);
    return {
      symbol: ['AAPL', 'MSFT', 'JPM', 'NVDA', 'XOM'][i % 5]!,
      entry_t: times[at]!,
      exit_t: times[at + 5]!,
      qty,
      entry_px: entry,
      exit_px: entry * (1 + ret),
      pnl: qty * entry * ret,
      ret,
      reason: ['signal', 'stop', 'time', 'target'][i % 4]!,
    };
  });
  let peak = 0;
  return {
    title: 'Morlesk Core on AAPL, MSFT, JPM, NVDA, XOM',
    window: { start: times[0]!, end: times.at(-1)! },
    metrics: metrics(1),
    equity_curve: curve,
    benchmark_curve: equity(times, 40),
    drawdown_curve: curve.map((p) => {
      peak = Math.max(peak, p.equity);
      return { t: p.t, dd: p.equity / peak - 1 };
    }),
    trades,
    data_quality: { AAPL: { warnings: [] } },
    caveats: ['Made-up trades for timing the page.'],
  };
}

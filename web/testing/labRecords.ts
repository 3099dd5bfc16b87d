// Records of the strategy lab and the Sim Lab for component tests: small, plausible, and
// easy to bend with an override.
import type {
  BacktestMetrics,
  BacktestResult,
  BacktestTrade,
  CorrelationResult,
  MonteCarloResult,
  SimRun,
  SimTrade,
  StrategyDefinition,
  StrategyComparison,
  WalkForwardResult,
} from '../../contract';

export function labMetrics(over: Partial<BacktestMetrics> = {}): BacktestMetrics {
  return {
    total_return: 0.123,
    cagr: 0.08,
    sharpe: 1.234,
    sortino: 1.9,
    max_drawdown: -0.087,
    max_drawdown_days: 41,
    win_rate: 0.556,
    trades: 18,
    profit_factor: 1.45,
    avg_trade_return: 0.0061,
    avg_bars_held: 6.4,
    psr: 0.81,
    dsr: 0.81,
    trials: 1,
    exposure_pct: 42.4,
    exits: { stop: 5, signal: 13 },
    edge_verdict: { level: 'weak', summary: 'Leans positive.', reasons: ['18 closed trades'] },
    ...over,
  };
}

export function labTrade(over: Partial<BacktestTrade> = {}): BacktestTrade {
  return { symbol: 'AAPL', entry_t: '2026-01-05', exit_t: '2026-01-09', qty: 40, entry_px: 180.5, exit_px: 185.25, pnl: 190, ret: 0.0263, reason: 'signal', ...over };
}

export function curve(n: number, start = 100000, from = Date.UTC(2026, 0, 5)) {
  return Array.from({ length: n }, (_, i) => ({ t: new Date(from + i * 86400000).toISOString().slice(0, 10), equity: start + i * 100 }));
}

export function backtestResult(over: Partial<BacktestResult> = {}): BacktestResult {
  const equity = curve(5);
  return {
    title: 'Morlesk Core on AAPL, MSFT',
    window: { start: '2026-01-05', end: '2026-01-09' },
    metrics: labMetrics(),
    equity_curve: equity,
    benchmark_curve: curve(5, 100000),
    drawdown_curve: equity.map((p, i) => ({ t: p.t, dd: -i / 100 })),
    trades: [labTrade({ symbol: 'OLD' }), labTrade({ symbol: 'MID', pnl: -12.5, ret: -0.0031, reason: 'stop' }), labTrade({ symbol: 'NEW' })],
    data_quality: { AAPL: { warnings: [] }, MSFT: { warnings: [] } },
    caveats: ['Fills at the next open.'],
    ...over,
  };
}

export function walkForwardResult(over: Partial<WalkForwardResult> = {}): WalkForwardResult {
  return {
    segments: {
      train: { start: '2025-01-02', end: '2025-08-01' },
      validation: { start: '2025-08-04', end: '2025-10-10' },
      test: { start: '2025-10-13', end: '2025-12-31' },
    },
    train: { best: labMetrics({ total_return: 0.2, trials: 9 }) },
    validation: labMetrics({ total_return: 0.01, trials: 9 }),
    out_of_sample: labMetrics({ total_return: -0.03, trials: 9, dsr: 0.4, edge_verdict: { level: 'none', summary: 'Luck explains it.', reasons: [] } }),
    trials: 9,
    chosen_params: { trend_len: 75, rsi_entry: 40 },
    train_validation_rank_correlation: null,
    sharpe_degradation_train_to_test: -1.25,
    method: 'Nine sets tried.',
    test: backtestResult({ title: 'Test period' }),
    ...over,
  };
}

export function comparison(over: Partial<StrategyComparison> = {}): StrategyComparison {
  return {
    rows: [
      { strategy: 'trend_ema', title: 'EMA crossover', equity_curve: curve(4), metrics: labMetrics({ edge_verdict: { level: 'evidence', summary: '', reasons: [] } }) },
      { strategy: 'morlesk_core', title: 'Morlesk Core', equity_curve: curve(4), metrics: labMetrics({ profit_factor: null, edge_verdict: { level: 'weak', summary: '', reasons: [] } }) },
      { strategy: 'rsi_reversion', title: 'RSI mean reversion', equity_curve: curve(4), metrics: labMetrics({ edge_verdict: { level: 'lucky', summary: '', reasons: [] } }) },
    ],
    benchmark_curve: curve(4),
    note: 'Default parameters.',
    ...over,
  };
}

export function monteCarlo(over: Partial<MonteCarloResult['monte_carlo']> = {}): MonteCarloResult {
  return {
    monte_carlo: {
      paths: 1000,
      total_return: { p5: -0.08, p25: 0.01, p50: 0.05, p75: 0.09, p95: 0.17 },
      prob_loss: 0.214,
      max_drawdown: { p5: -0.19, p50: -0.09 },
      method: 'Bootstrap of daily returns',
      ...over,
    },
    metrics: { total_return: 0.052 },
  };
}

export function correlationResult(over: Partial<CorrelationResult> = {}): CorrelationResult {
  return {
    symbols: ['AAPL', 'MSFT'],
    matrix: [
      [1, 0.35],
      [0.35, 1],
    ],
    mean_pairwise: 0.35,
    n: 250,
    method: 'Pearson on daily returns',
    ...over,
  };
}

export function strategyDefinition(over: Partial<StrategyDefinition> = {}): StrategyDefinition {
  return {
    key: 'morlesk_core',
    title: 'Morlesk Core',
    family: 'layered_trend_pullback',
    description: 'Buys pullbacks in uptrends.',
    entry_rule: 'RSI low in an uptrend.',
    exit_rule: 'RSI high.',
    risk: ['ATR stop', 'Equal share per symbol'],
    data: ['Daily bars', 'Close'],
    warmup_bars: 200,
    params: {
      trend_len: { label: 'Trend length (days)', min: 50, max: 200, default: 100 },
      rsi_entry: { label: 'RSI entry level', min: 20, max: 60, default: 48 },
    },
    ...over,
  };
}

export const CATALOGUE: StrategyDefinition[] = [
  strategyDefinition(),
  strategyDefinition({ key: 'trend_ema', title: 'EMA crossover', family: 'trend_following', params: { fast: { label: '', min: 5, max: 50, default: 20 } } }),
  strategyDefinition({ key: 'donchian_breakout', title: 'Donchian breakout', family: 'breakout', params: {} }),
  strategyDefinition({ key: 'rsi_reversion', title: 'RSI mean reversion', family: 'mean_reversion', params: {} }),
];

export function simTrade(over: Partial<SimTrade> = {}): SimTrade {
  return { symbol: 'AAA', entry_t: '2026-02-02', exit_t: '2026-02-06', qty: 12345, entry_px: 50, exit_px: 55.5, pnl: 67897.5, ret: 0.11, reason: 'target', ...over };
}

export function simRun(over: Partial<SimRun> = {}): SimRun {
  return {
    seed: 7,
    capital: 3500000,
    metrics: labMetrics({ total_return: -0.25, profit_factor: null, max_drawdown: -0.31, max_drawdown_days: 120 }),
    market_return: 0.1,
    trade_count: 2,
    window: { start: '2022-01-03', end: '2026-12-17' },
    review: ['The bot lost money.', 'It closed 2 trades.'],
    equity_curve: curve(3, 3500000),
    market_curve: curve(3, 3500000),
    stocks: [
      { symbol: 'AAA', name: 'Alder Foods Corp', personality: 'rocket', description: 'A fast grower.', stock_return: 0.5, trades: 3, open: true, wins: 1, bot_pnl: 1234.4 },
      { symbol: 'BBB', name: 'Brisk Media Inc', personality: 'sleepy', description: 'Hardly moves.', stock_return: -0.02, trades: 1, open: false, wins: 0, bot_pnl: -99.6 },
    ],
    trades: [simTrade(), simTrade({ symbol: 'BBB', reason: 'time', pnl: -10, ret: -0.01 })],
    ...over,
  };
}

// Research: stock analysis, watchlists and quotes, the strategy lab, the Sim Lab, news and
// per-stock intelligence, the market overview and the screener.

// ---------------------------------------------------------------------------
// Check a stock.

// ---------------------------------------------------------------------------
// My stocks.

// ---------------------------------------------------------------------------
// Test a strategy.

/** One tunable number of a strategy. */
export interface StrategyParam {
  label: string;
  min: number;
  max: number;
  default: number;
}

/** One entry of the service's strategy catalogue. */
export interface StrategyDefinition {
  key: string;
  title: string;
  /** A code; shown with its underscores as blanks. */
  family: string;
  description: string;
  entry_rule: string;
  exit_rule: string;
  risk: string[];
  data: string[];
  warmup_bars: number;
  /** In the order the inputs are shown. */
  params: Record<string, StrategyParam>;
}

export interface StrategyCatalogue {
  strategies: StrategyDefinition[];
}

export type HistoryRange = '1y' | '2y' | '5y_daily' | '10y';

/** The body of the backtest, walk-forward, compare and Monte Carlo requests. */
export interface BacktestRequest {
  strategy: string;
  symbols: string[];
  range: string;
  initial_capital: number;
  /** Basis points per side. */
  cost_bps: number;
  slippage_bps: number;
  /** Percent units: 1 means 1 % of equity. */
  risk_per_trade_pct: number;
  params: Record<string, number>;
  /** Compare only: the strategy keys in the order they were ticked. */
  strategies?: string[];
}

export interface EdgeVerdict {
  /** "evidence", "weak" or "none"; other words may come. */
  level: string;
  summary: string;
  reasons: string[];
}

/** The benchmark bought and held over the same window. */
export interface BenchmarkMetrics {
  total_return: number;
  sharpe: number;
  max_drawdown: number;
  beta?: number;
  alpha_annual: number;
  information_ratio: number;
}

/** Fractions are ratios (0.12 for 12 %); `exposure_pct` is in percent units. */
export interface BacktestMetrics {
  total_return: number;
  cagr: number;
  sharpe: number;
  sortino: number;
  max_drawdown: number;
  max_drawdown_days: number;
  win_rate: number;
  trades: number;
  profit_factor: number | null;
  avg_trade_return: number;
  avg_bars_held: number;
  psr: number;
  dsr: number;
  trials: number;
  costs_paid?: number;
  exposure_pct: number;
  exits: Record<string, number>;
  edge_verdict: EdgeVerdict;
  benchmark?: BenchmarkMetrics;
}

export interface DateWindow {
  start: string;
  end: string;
}

export interface EquityPoint {
  t: string;
  equity: number;
}

export interface DrawdownPoint {
  t: string;
  /** A fraction at or below zero. */
  dd: number;
}

/** A closed trade. */
export interface BacktestTrade {
  symbol: string;
  entry_t: string;
  exit_t: string;
  qty: number;
  entry_px: number;
  exit_px: number;
  pnl: number;
  ret: number;
  /** Why it was closed: "target", "stop", "signal", "time" or another word. */
  reason: string;
}

export interface DataQuality {
  warnings: string[];
}

export interface BacktestResult {
  title: string;
  window: DateWindow;
  metrics: BacktestMetrics;
  equity_curve: EquityPoint[];
  benchmark_curve?: EquityPoint[];
  drawdown_curve: DrawdownPoint[];
  trades: BacktestTrade[];
  data_quality?: Record<string, DataQuality>;
  caveats: string[];
}

export interface WalkForwardResult {
  segments: { train: DateWindow; validation: DateWindow; test: DateWindow };
  train: { best: BacktestMetrics };
  validation: BacktestMetrics;
  out_of_sample: BacktestMetrics;
  trials: number;
  chosen_params: Record<string, number>;
  train_validation_rank_correlation: number | null;
  sharpe_degradation_train_to_test: number;
  method: string;
  test: BacktestResult;
}

export interface ComparisonRow {
  strategy: string;
  title: string;
  equity_curve: EquityPoint[];
  metrics: BacktestMetrics;
}

export interface StrategyComparison {
  rows: ComparisonRow[];
  benchmark_curve?: EquityPoint[];
  note: string;
}

export interface ReturnPercentiles {
  p5: number;
  p25: number;
  p50: number;
  p75: number;
  p95: number;
}

export interface MonteCarloSummary {
  paths: number;
  /** When present it stands in place of the figures, which may then be absent. */
  note?: string;
  total_return?: ReturnPercentiles;
  prob_loss?: number;
  max_drawdown?: { p5: number; p50: number };
  method: string;
}

export interface MonteCarloResult {
  monte_carlo: MonteCarloSummary;
  metrics: { total_return: number };
}

export interface CorrelationResult {
  symbols: string[];
  /** Square, in the order of `symbols`. */
  matrix: number[][];
  mean_pairwise: number | null;
  /** Common days. */
  n: number;
  method: string;
  /** When present it stands in place of the matrix. */
  note?: string;
}

// ---------------------------------------------------------------------------
// Sim Lab.

export type SimStyle = 'take_profits' | 'let_run';

/** The body of a simulation run. */
export interface SimRequest {
  strategy: string;
  seed: number;
  n_stocks: number;
  years: number;
  capital: number;
  /** Percent of the account risked per trade. */
  risk_pct: number;
  style: SimStyle;
  park_idle: boolean;
  market_filter: boolean;
}

export interface SimChartRequest extends SimRequest {
  symbol: string;
}

export interface SimStock {
  symbol: string;
  name: string;
  personality: string;
  description: string;
  stock_return: number;
  trades: number;
  open: boolean;
  wins: number;
  bot_pnl: number;
}

/** A closed trade of a run; `reason` is "target", "stop", "signal", "time" or another code. */
export type SimTrade = BacktestTrade;

export interface SimRun {
  seed: number;
  capital: number;
  metrics: BacktestMetrics;
  market_return: number;
  trade_count: number;
  window: DateWindow;
  review: string[];
  equity_curve: EquityPoint[];
  market_curve: EquityPoint[];
  stocks: SimStock[];
  /** Possibly only the latest trades, fewer than `trade_count`. */
  trades: SimTrade[];
}

/** One daily bar of a made-up stock with its overlays; every field but `t` may be null. */
export interface SimChartRow {
  t: string;
  o: number | null;
  h: number | null;
  l: number | null;
  c: number | null;
  v: number | null;
  sma20: number | null;
  sma50: number | null;
  sma200: number | null;
  bbu: number | null;
  bbl: number | null;
}

export interface SimChart {
  rows: SimChartRow[];
}

// ---------------------------------------------------------------------------
// News and per-stock intelligence.

// ---------------------------------------------------------------------------
// Market overview and screener.

export {};

// Research: stock analysis, watchlists and quotes, the strategy lab, the Sim Lab, news and
// per-stock intelligence, the market overview and the screener.
import type { ClosedTrade, CoreReasoning } from './trading';

// ---------------------------------------------------------------------------
// Check a stock.

// Fractions are ratios (0.12 for 12 %); fields in percent units say so.

/** One daily bar with the price-chart overlays (moving averages, Bollinger bands); any field but `t` may be null. */
export interface OverlayChartRow {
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

/** One daily bar of an analysis with its indicators; any field but `t` may be null. */
export interface AnalysisChartRow extends OverlayChartRow {
  rsi: number | null;
  macd: number | null;
  macds: number | null;
}

/** Latest indicator values; any of them may be missing. */
export interface Technicals {
  close?: number | null;
  atr14?: number | null;
  /** Percent units. */
  atr_pct?: number | null;
  rsi14?: number | null;
  rsi_zone?: string | null;
  sma20?: number | null;
  sma50?: number | null;
  sma200?: number | null;
  ema12?: number | null;
  ema26?: number | null;
  macd?: number | null;
  macd_signal?: number | null;
  macd_hist?: number | null;
  bb_upper?: number | null;
  bb_lower?: number | null;
  bb_pct_b?: number | null;
  bb_width?: number | null;
  vwap20?: number | null;
  mfi14?: number | null;
  /** Fraction. */
  momentum_20d?: number | null;
  /** Fraction. */
  momentum_63d?: number | null;
}

export interface Stance {
  /** "bullish", "bearish", "neutral" or another word of the service. */
  label: string;
  evidence: string[];
  disclaimer: string;
}

export interface PriceLevelStat {
  price: number;
  touches: number;
  /** Percent units. */
  distance_pct: number;
}

export interface StrategySignal {
  key: string;
  title?: string | null;
  /** Set when the strategy cannot judge yet. */
  state?: string | null;
  entry_today: boolean;
  exit_today: boolean;
  stop_if_entered?: number | string | null;
}

export interface Anomaly {
  t: string;
  kind: string;
  z: number;
}

export interface ReturnDistribution {
  /** Absent: only `note` is meaningful. */
  histogram?: { counts: number[]; edges: number[] };
  mean_annual?: number;
  vol_annual?: number;
  skew?: number;
  excess_kurtosis?: number;
  var95_daily?: number;
  cvar95_daily?: number;
  worst_day?: number;
  best_day?: number;
  normal_at_5pct?: boolean;
  note?: string;
}

export interface GarchModel {
  ok: boolean;
  forecast_vol_annual?: number;
  persistence?: number;
  half_life_days?: number;
  long_run_vol_annual?: number;
  note?: string;
}

/** The bot's reasoning about a trade now. */
export interface TradeThinking {
  /** "buy", "wait" or "avoid". */
  verdict: string;
  confidence: string;
  p_win: number;
  p_win_range: [number, number];
  base_win_rate: number;
  expected_value: number;
  expected_value_pessimistic: number;
  setups: number;
  setup_wins: number;
  horizon_bars: number;
  /** Quarter Kelly, a fraction of the account. */
  suggested_max_position: number;
  steps: { title: string; text: string }[];
  math_disagrees_with_signal?: boolean;
}

/** The full analysis of one ticker. */
export interface StockAnalysisReport {
  ok: true;
  note?: string;
  symbol: string;
  bars: number;
  as_of: string;
  data_quality: { warnings: string[] };
  technicals?: Technicals;
  stance: Stance;
  regime: { label: string; vol_percentile: number };
  /** Over 63 days, annualised. */
  trend: { drift_annual: number; t_stat: number; p_value: number };
  volatility: { realized_21d: number; realized_63d: number; ewma: number; parkinson_21d: number; percentile_1y: number };
  /** A rise within 21 days. */
  probability: { p_up?: number; ci95?: [number, number]; caveat: string };
  chart: AnalysisChartRow[];
  support_resistance: { support: PriceLevelStat[]; resistance: PriceLevelStat[]; method: string };
  thinking?: TradeThinking;
  core?: CoreReasoning;
  strategies: StrategySignal[];
  anomalies: { items: Anomaly[]; method: string };
  distribution?: ReturnDistribution;
  garch?: GarchModel;
  hurst?: number;
  autocorrelation?: { lag1: number; ljung_box_p: number };
  beta?: { beta: number; correlation: number };
  probability_in_regime?: { p_up?: number; conditioned_on: string; note: string };
}

/** No analysis could be made; `note` says why. */
export interface StockAnalysisUnavailable {
  ok: false;
  note: string;
  symbol?: string;
}

/** The answer of GET /api/v1/quant/analyze/{symbol}. */
export type StockAnalysis = StockAnalysisReport | StockAnalysisUnavailable;

// ---------------------------------------------------------------------------
// My stocks.

export interface Watchlist {
  /** Put into the delete path unchanged. */
  id: number | string;
  name: string;
  symbols: string[];
}

/** The create request's body. */
export type WatchlistDraft = Omit<Watchlist, 'id'>;

export interface Quote {
  price?: number;
  /** Percent units: 0.5 means half a percent. */
  change_pct?: number;
  exchange?: string;
  /** A code: the service has no quote; "unsupported_exchange" when the exchange is not served. */
  error?: string;
}

/** Ticker to quote. */
export type Quotes = Record<string, Quote>;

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

/** A closed trade of a backtest. */
export interface BacktestTrade extends ClosedTrade {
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
export type SimChartRow = OverlayChartRow;

export interface SimChart {
  rows: SimChartRow[];
}

// ---------------------------------------------------------------------------
// News and per-stock intelligence.

/** Count and overall tone of a list of headlines. */
export interface NewsSummary {
  count: number;
  /** Tone from negative to positive. */
  mean_score: number;
}

export interface WorldNewsItem {
  /** The article's address; also the story's identity in the list. */
  link: string;
  /** Picture address, when the story has one. */
  image: string | null;
  source: string;
  published?: string;
  title: string;
  summary: string;
  /** Tone score, negative to positive. */
  score: number;
}

export interface NewsOutlet {
  name: string;
  /** The outlet answered. */
  ok: boolean;
  items: number;
}

export interface WorldNews {
  items: WorldNewsItem[];
  summary: NewsSummary;
  sources: NewsOutlet[];
  /** Region key to label, in display order. */
  regions?: Record<string, string>;
  note?: string;
}

export type NewsFeedScope = 'market' | 'mine';

export interface NewsFeedItem {
  title: string;
  source: string;
  published?: string;
  score: number;
  /** The ticker the headline is about, or "MARKET". */
  symbol: string;
}

export interface NewsFeed {
  items: NewsFeedItem[];
  summary: NewsSummary;
  note?: string;
}

export interface IntelSource {
  ok: boolean;
  items?: number;
  error?: string;
}

export interface IntelItem {
  title: string;
  url?: string | null;
  verified: boolean;
  source: string;
  /** Event code, such as "earnings" or "guidance_cut". */
  event: string;
  /** "positive", "negative" or another word. */
  sentiment: string;
  /** Fractions 0..1. */
  relevance: number;
  reliability: number;
  published: string | null;
}

export interface StockIntel {
  ticker: string;
  counts: { news: number; social: number };
  sentiment: {
    label: string;
    weighted_score: number | null;
    positive: number;
    negative: number;
    neutral: number;
    caveat: string;
  };
  /** Source key to its state. */
  sources: Record<string, IntelSource>;
  /** Event code to the number of items of that type. */
  by_event: Record<string, number>;
  items: IntelItem[];
  note?: string;
}

/** The bot's news check for one ticker. */
export interface NewsSignal {
  blocks_buys: boolean;
  /** A code with the prefix "news:", or null. */
  reason: string | null;
  event_risk_mentions: number;
}

// ---------------------------------------------------------------------------
// Market overview and screener.

export type IndexRange = '1mo' | '6mo' | '1y';

export interface HistoryBar {
  /** Date text, yyyy-mm-dd. */
  t: string;
  o: number;
  h: number;
  l: number;
  c: number;
  v: number;
}

export interface PriceHistory {
  symbol: string;
  bars: HistoryBar[];
}

/** Preset key to its description, in display order. */
export type ScreenerPresets = Record<string, string>;

export interface ScreenerRow {
  symbol: string;
  price: number;
  /** Percent units, rounded by the service. */
  return_1m_pct: number;
  return_6m_pct: number;
  rsi14: number;
  volatility_ann_pct: number;
  dist_52w_high_pct: number;
}

export interface ScreenerAnswer {
  results: ScreenerRow[];
  note: string;
}

export {};

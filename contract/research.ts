// Research: stock analysis, watchlists and quotes, the strategy lab, the Sim Lab, news and
// per-stock intelligence, the market overview and the screener.
import type { CoreReasoning } from './trading';

// ---------------------------------------------------------------------------
// Check a stock.

// Fractions are ratios (0.12 for 12 %); fields in percent units say so.

/** One daily bar of an analysis with its indicators; any field but `t` may be null. */
export interface AnalysisChartRow {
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

// ---------------------------------------------------------------------------
// Sim Lab.

// ---------------------------------------------------------------------------
// News and per-stock intelligence.

// ---------------------------------------------------------------------------
// Market overview and screener.

export {};

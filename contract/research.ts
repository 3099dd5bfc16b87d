// Research: stock analysis, watchlists and quotes, the strategy lab, the Sim Lab, news and
// per-stock intelligence, the market overview and the screener.
import * as v from 'valibot';
import { blank, figure, figureOrNull, flag, id, listOf, mapOf, maybe, maybeFigure, maybeText, noneFigure, noneText, texts } from './fields';
import { ClosedTrade, CoreReasoning } from './trading';

// ---------------------------------------------------------------------------
// Check a stock.

// Fractions are ratios (0.12 for 12 %); fields in percent units say so.

/** One daily bar with the price-chart overlays (moving averages, Bollinger bands); any field but `t` may be null. */
export const OverlayChartRow = v.object({
  t: v.string(),
  o: figureOrNull,
  h: figureOrNull,
  l: figureOrNull,
  c: figureOrNull,
  v: figureOrNull,
  sma20: figureOrNull,
  sma50: figureOrNull,
  sma200: figureOrNull,
  bbu: figureOrNull,
  bbl: figureOrNull,
});
export type OverlayChartRow = v.InferOutput<typeof OverlayChartRow>;

/** One daily bar of an analysis with its indicators; any field but `t` may be null. */
export const AnalysisChartRow = v.object({
  ...OverlayChartRow.entries,
  rsi: figureOrNull,
  macd: figureOrNull,
  macds: figureOrNull,
});
export type AnalysisChartRow = v.InferOutput<typeof AnalysisChartRow>;

/** Latest indicator values; any of them may be missing. */
export const Technicals = v.object({
  close: noneFigure,
  atr14: noneFigure,
  /** Percent units. */
  atr_pct: noneFigure,
  rsi14: noneFigure,
  rsi_zone: noneText,
  sma20: noneFigure,
  sma50: noneFigure,
  sma200: noneFigure,
  ema12: noneFigure,
  ema26: noneFigure,
  macd: noneFigure,
  macd_signal: noneFigure,
  macd_hist: noneFigure,
  bb_upper: noneFigure,
  bb_lower: noneFigure,
  bb_pct_b: noneFigure,
  bb_width: noneFigure,
  vwap20: noneFigure,
  mfi14: noneFigure,
  /** Fraction. */
  momentum_20d: noneFigure,
  /** Fraction. */
  momentum_63d: noneFigure,
});
export type Technicals = v.InferOutput<typeof Technicals>;

export const Stance = v.object({
  /** "bullish", "bearish", "neutral" or another word of the service. */
  label: blank,
  evidence: listOf(v.string()),
  disclaimer: blank,
});
export type Stance = v.InferOutput<typeof Stance>;

export const PriceLevelStat = v.object({
  price: figure,
  touches: figure,
  /** Percent units. */
  distance_pct: figure,
});
export type PriceLevelStat = v.InferOutput<typeof PriceLevelStat>;

export const StrategySignal = v.object({
  key: blank,
  title: noneText,
  /** Set when the strategy cannot judge yet. */
  state: noneText,
  entry_today: flag,
  exit_today: flag,
  stop_if_entered: v.nullish(v.union([v.number(), v.string()])),
});
export type StrategySignal = v.InferOutput<typeof StrategySignal>;

export const Anomaly = v.object({ t: blank, kind: blank, z: figure });
export type Anomaly = v.InferOutput<typeof Anomaly>;

/** Without a histogram only `note` is meaningful. */
export const ReturnDistribution = v.object({
  histogram: maybe(v.object({ counts: v.array(v.number()), edges: v.array(v.number()) })),
  mean_annual: maybeFigure,
  vol_annual: maybeFigure,
  skew: maybeFigure,
  excess_kurtosis: maybeFigure,
  var95_daily: maybeFigure,
  cvar95_daily: maybeFigure,
  worst_day: maybeFigure,
  best_day: maybeFigure,
  normal_at_5pct: maybe(v.boolean()),
  note: maybeText,
});
export type ReturnDistribution = v.InferOutput<typeof ReturnDistribution>;

/** A model that is not `ok` has at most its note. */
export const GarchModel = v.object({
  ok: flag,
  forecast_vol_annual: maybeFigure,
  persistence: maybeFigure,
  half_life_days: maybeFigure,
  long_run_vol_annual: maybeFigure,
  note: maybeText,
});
export type GarchModel = v.InferOutput<typeof GarchModel>;

/** The bot's reasoning about a trade now. */
export const TradeThinking = v.object({
  /** "buy", "wait" or "avoid". */
  verdict: blank,
  confidence: blank,
  p_win: figure,
  p_win_range: v.nullish(v.tuple([figure, figure]), [null, null]),
  base_win_rate: figure,
  expected_value: figure,
  expected_value_pessimistic: figure,
  setups: figure,
  setup_wins: figure,
  horizon_bars: figure,
  /** Quarter Kelly, a fraction of the account. */
  suggested_max_position: figure,
  steps: listOf(v.object({ title: blank, text: blank })),
  math_disagrees_with_signal: maybe(v.boolean()),
});
export type TradeThinking = v.InferOutput<typeof TradeThinking>;

/**
 * The full analysis of one ticker. Every part is drawn as missing ("n/a", an empty list, the
 * card's own words) when the service leaves it out; only `ok` tells an analysis from an empty body.
 */
export const StockAnalysisReport = v.object({
  ok: v.literal(true),
  note: maybeText,
  symbol: blank,
  bars: figure,
  as_of: blank,
  data_quality: v.nullish(v.object({ warnings: listOf(v.string()) }), {}),
  technicals: maybe(Technicals),
  stance: v.nullish(Stance, {}),
  regime: v.nullish(v.object({ label: blank, vol_percentile: figure }), {}),
  /** Over 63 days, annualised. */
  trend: v.nullish(v.object({ drift_annual: figure, t_stat: figure, p_value: figure }), {}),
  volatility: v.nullish(
    v.object({ realized_21d: figure, realized_63d: figure, ewma: figure, parkinson_21d: figure, percentile_1y: figure }),
    {},
  ),
  /** A rise within 21 days. */
  probability: v.nullish(
    v.object({ p_up: maybeFigure, ci95: maybe(v.tuple([v.number(), v.number()])), caveat: blank }),
    {},
  ),
  chart: listOf(AnalysisChartRow),
  support_resistance: v.nullish(
    v.object({ support: listOf(PriceLevelStat), resistance: listOf(PriceLevelStat), method: blank }),
    {},
  ),
  thinking: maybe(TradeThinking),
  core: maybe(CoreReasoning),
  strategies: listOf(StrategySignal),
  anomalies: v.nullish(v.object({ items: listOf(Anomaly), method: blank }), {}),
  distribution: maybe(ReturnDistribution),
  garch: maybe(GarchModel),
  hurst: maybeFigure,
  autocorrelation: maybe(v.object({ lag1: figure, ljung_box_p: figure })),
  beta: maybe(v.object({ beta: figure, correlation: figure })),
  probability_in_regime: maybe(v.object({ p_up: maybeFigure, conditioned_on: blank, note: blank })),
});
export type StockAnalysisReport = v.InferOutput<typeof StockAnalysisReport>;

/** No analysis could be made; `note` says why. */
export const StockAnalysisUnavailable = v.object({
  ok: v.literal(false),
  note: blank,
  symbol: maybeText,
});
export type StockAnalysisUnavailable = v.InferOutput<typeof StockAnalysisUnavailable>;

/** The answer of GET /api/v1/quant/analyze/{symbol}. */
export const StockAnalysis = v.variant('ok', [StockAnalysisReport, StockAnalysisUnavailable]);
export type StockAnalysis = v.InferOutput<typeof StockAnalysis>;

// ---------------------------------------------------------------------------
// My stocks.

export const Watchlist = v.object({
  /** Put into the delete path unchanged. */
  id,
  name: blank,
  symbols: listOf(v.string()),
});
export type Watchlist = v.InferOutput<typeof Watchlist>;

export const Watchlists = v.array(Watchlist);

/** The create request's body. */
export const WatchlistDraft = v.object({ name: v.string(), symbols: texts });
export type WatchlistDraft = v.InferOutput<typeof WatchlistDraft>;

/** Every field may be missing. */
export const Quote = v.object({
  price: maybeFigure,
  /** Percent units: 0.5 means half a percent. */
  change_pct: maybeFigure,
  exchange: maybeText,
  /** A code: the service has no quote; "unsupported_exchange" when the exchange is not served. */
  error: maybeText,
});
export type Quote = v.InferOutput<typeof Quote>;

/** Ticker to quote. */
export const Quotes = v.record(v.string(), Quote);
export type Quotes = v.InferOutput<typeof Quotes>;

// ---------------------------------------------------------------------------
// Test a strategy.

/** One tunable number of a strategy. */
export const StrategyParam = v.object({
  /** Without one the parameter's name stands in. */
  label: blank,
  min: figure,
  max: figure,
  default: figure,
});
export type StrategyParam = v.InferOutput<typeof StrategyParam>;

/** One entry of the service's strategy catalogue. */
export const StrategyDefinition = v.object({
  /** Sent as `strategy`. */
  key: v.string(),
  /** The option's text. */
  title: v.string(),
  /** A code; shown with its underscores as blanks. */
  family: blank,
  description: blank,
  entry_rule: blank,
  exit_rule: blank,
  risk: listOf(v.string()),
  data: listOf(v.string()),
  warmup_bars: figure,
  /** In the order the inputs are shown. */
  params: mapOf(StrategyParam),
});
export type StrategyDefinition = v.InferOutput<typeof StrategyDefinition>;

export const StrategyCatalogue = v.object({ strategies: v.array(StrategyDefinition) });
export type StrategyCatalogue = v.InferOutput<typeof StrategyCatalogue>;

export const HistoryRange = v.picklist(['1y', '2y', '5y_daily', '10y']);
export type HistoryRange = v.InferOutput<typeof HistoryRange>;

/** The body of the backtest, walk-forward, compare and Monte Carlo requests. */
export const BacktestRequest = v.object({
  strategy: v.string(),
  symbols: texts,
  range: v.string(),
  initial_capital: v.number(),
  /** Basis points per side. */
  cost_bps: v.number(),
  slippage_bps: v.number(),
  /** Percent units: 1 means 1 % of equity. */
  risk_per_trade_pct: v.number(),
  params: v.record(v.string(), v.number()),
  /** Compare only: the strategy keys in the order they were ticked. */
  strategies: v.optional(texts),
});
export type BacktestRequest = v.InferOutput<typeof BacktestRequest>;

export const EdgeVerdict = v.object({
  /** "evidence", "weak" or "none"; other words may come. */
  level: blank,
  summary: blank,
  reasons: listOf(v.string()),
});
export type EdgeVerdict = v.InferOutput<typeof EdgeVerdict>;

/** The benchmark bought and held over the same window. */
export const BenchmarkMetrics = v.object({
  total_return: figure,
  sharpe: figure,
  max_drawdown: figure,
  beta: maybeFigure,
  alpha_annual: figure,
  information_ratio: figure,
});
export type BenchmarkMetrics = v.InferOutput<typeof BenchmarkMetrics>;

/** Fractions are ratios (0.12 for 12 %); `exposure_pct` is in percent units. */
export const BacktestMetrics = v.object({
  total_return: figure,
  cagr: figure,
  sharpe: figure,
  sortino: figure,
  max_drawdown: figure,
  max_drawdown_days: figure,
  win_rate: figure,
  trades: figure,
  profit_factor: figureOrNull,
  avg_trade_return: figure,
  avg_bars_held: figure,
  psr: figure,
  dsr: figure,
  trials: figure,
  costs_paid: maybeFigure,
  exposure_pct: figure,
  exits: mapOf(v.number()),
  edge_verdict: v.nullish(EdgeVerdict, {}),
  benchmark: maybe(BenchmarkMetrics),
});
export type BacktestMetrics = v.InferOutput<typeof BacktestMetrics>;

export const DateWindow = v.object({ start: blank, end: blank });
export type DateWindow = v.InferOutput<typeof DateWindow>;

/** A point of an equity chart. */
export const EquityPoint = v.object({ t: v.string(), equity: v.number() });
export type EquityPoint = v.InferOutput<typeof EquityPoint>;

export const DrawdownPoint = v.object({
  t: v.string(),
  /** A fraction at or below zero. */
  dd: v.number(),
});
export type DrawdownPoint = v.InferOutput<typeof DrawdownPoint>;

/** A closed trade of a backtest. */
export const BacktestTrade = v.object({
  ...ClosedTrade.entries,
  /** Why it was closed: "target", "stop", "signal", "time" or another word. */
  reason: blank,
});
export type BacktestTrade = v.InferOutput<typeof BacktestTrade>;

export const DataQuality = v.object({ warnings: listOf(v.string()) });
export type DataQuality = v.InferOutput<typeof DataQuality>;

/** The metrics, the curve and the trades are the result: an answer without them is none ("0 shown" would be a claim). */
export const BacktestResult = v.object({
  title: blank,
  window: v.nullish(DateWindow, {}),
  metrics: BacktestMetrics,
  equity_curve: v.array(EquityPoint),
  benchmark_curve: maybe(v.array(EquityPoint)),
  drawdown_curve: listOf(DrawdownPoint),
  trades: v.array(BacktestTrade),
  data_quality: maybe(v.record(v.string(), DataQuality)),
  caveats: listOf(v.string()),
});
export type BacktestResult = v.InferOutput<typeof BacktestResult>;

export const WalkForwardResult = v.object({
  segments: v.nullish(
    v.object({ train: v.nullish(DateWindow, {}), validation: v.nullish(DateWindow, {}), test: v.nullish(DateWindow, {}) }),
    {},
  ),
  train: v.object({ best: BacktestMetrics }),
  validation: BacktestMetrics,
  out_of_sample: BacktestMetrics,
  trials: figure,
  chosen_params: mapOf(v.number()),
  train_validation_rank_correlation: figureOrNull,
  sharpe_degradation_train_to_test: figure,
  method: blank,
  test: BacktestResult,
});
export type WalkForwardResult = v.InferOutput<typeof WalkForwardResult>;

export const ComparisonRow = v.object({
  strategy: blank,
  title: blank,
  equity_curve: listOf(EquityPoint),
  metrics: BacktestMetrics,
});
export type ComparisonRow = v.InferOutput<typeof ComparisonRow>;

export const StrategyComparison = v.object({
  rows: v.array(ComparisonRow),
  benchmark_curve: maybe(v.array(EquityPoint)),
  note: blank,
});
export type StrategyComparison = v.InferOutput<typeof StrategyComparison>;

export const ReturnPercentiles = v.object({ p5: figure, p25: figure, p50: figure, p75: figure, p95: figure });
export type ReturnPercentiles = v.InferOutput<typeof ReturnPercentiles>;

export const MonteCarloSummary = v.object({
  paths: figure,
  /** When present it stands in place of the figures, which may then be absent. */
  note: maybeText,
  total_return: maybe(ReturnPercentiles),
  prob_loss: maybeFigure,
  max_drawdown: maybe(v.object({ p5: figure, p50: figure })),
  method: blank,
});
export type MonteCarloSummary = v.InferOutput<typeof MonteCarloSummary>;

export const MonteCarloResult = v.object({
  monte_carlo: MonteCarloSummary,
  metrics: v.nullish(v.object({ total_return: figure }), {}),
});
export type MonteCarloResult = v.InferOutput<typeof MonteCarloResult>;

const correlationFigures = {
  mean_pairwise: figureOrNull,
  /** Common days. */
  n: figure,
  method: blank,
};

/**
 * A note stands in place of the matrix, which may then be absent. Without a note the symbols and
 * their matrix are the answer.
 */
export const CorrelationResult = v.union([
  v.object({ note: v.string(), symbols: listOf(v.string()), matrix: listOf(v.array(v.number())), ...correlationFigures }),
  v.object({
    note: maybeText,
    symbols: texts,
    /** Square, in the order of `symbols`. */
    matrix: v.array(v.array(v.number())),
    ...correlationFigures,
  }),
]);
export type CorrelationResult = v.InferOutput<typeof CorrelationResult>;

// ---------------------------------------------------------------------------
// Sim Lab.

export const SimStyle = v.picklist(['take_profits', 'let_run']);
export type SimStyle = v.InferOutput<typeof SimStyle>;

/** The body of a simulation run. */
export const SimRequest = v.object({
  strategy: v.string(),
  seed: v.number(),
  n_stocks: v.number(),
  years: v.number(),
  capital: v.number(),
  /** Percent of the account risked per trade. */
  risk_pct: v.number(),
  style: SimStyle,
  park_idle: v.boolean(),
  market_filter: v.boolean(),
});
export type SimRequest = v.InferOutput<typeof SimRequest>;

export const SimChartRequest = v.object({ ...SimRequest.entries, symbol: v.string() });
export type SimChartRequest = v.InferOutput<typeof SimChartRequest>;

export const SimStock = v.object({
  /** A click charts it. */
  symbol: v.string(),
  name: blank,
  personality: blank,
  description: blank,
  stock_return: figure,
  trades: figure,
  open: flag,
  wins: figure,
  bot_pnl: figure,
});
export type SimStock = v.InferOutput<typeof SimStock>;

/** A closed trade of a run; `reason` is "target", "stop", "signal", "time" or another code. */
export const SimTrade = BacktestTrade;
export type SimTrade = BacktestTrade;

/** Without `metrics` no figures are shown; the stocks and trades are what a run is. */
export const SimRun = v.object({
  seed: figure,
  capital: figure,
  metrics: maybe(BacktestMetrics),
  market_return: figure,
  trade_count: figure,
  window: v.nullish(DateWindow, {}),
  review: listOf(v.string()),
  equity_curve: listOf(EquityPoint),
  market_curve: listOf(EquityPoint),
  stocks: v.array(SimStock),
  /** Possibly only the latest trades, fewer than `trade_count`. */
  trades: v.array(SimTrade),
});
export type SimRun = v.InferOutput<typeof SimRun>;

/** One daily bar of a made-up stock with its overlays; every field but `t` may be null. */
export const SimChartRow = OverlayChartRow;
export type SimChartRow = OverlayChartRow;

export const SimChart = v.object({ rows: v.array(SimChartRow) });
export type SimChart = v.InferOutput<typeof SimChart>;

// ---------------------------------------------------------------------------
// News and per-stock intelligence.

/** Count and overall tone of a list of headlines. */
export const NewsSummary = v.object({
  count: figure,
  /** Tone from negative to positive. */
  mean_score: figure,
});
export type NewsSummary = v.InferOutput<typeof NewsSummary>;

export const WorldNewsItem = v.object({
  /** The article's address; also the story's identity in the list. */
  link: v.string(),
  /** Picture address, when the story has one. */
  image: v.nullish(v.string(), null),
  source: blank,
  published: maybeText,
  title: blank,
  summary: blank,
  /** Tone score, negative to positive. */
  score: figure,
});
export type WorldNewsItem = v.InferOutput<typeof WorldNewsItem>;

export const NewsOutlet = v.object({
  name: blank,
  /** The outlet answered; only false names it as unavailable. */
  ok: v.nullish(v.boolean()),
  items: figure,
});
export type NewsOutlet = v.InferOutput<typeof NewsOutlet>;

export const WorldNews = v.object({
  items: v.array(WorldNewsItem),
  summary: v.nullish(NewsSummary, {}),
  sources: listOf(NewsOutlet),
  /** Region key to label, in display order. */
  regions: maybe(v.record(v.string(), v.string())),
  note: maybeText,
});
export type WorldNews = v.InferOutput<typeof WorldNews>;

export const NewsFeedScope = v.picklist(['market', 'mine']);
export type NewsFeedScope = v.InferOutput<typeof NewsFeedScope>;

export const NewsFeedItem = v.object({
  title: blank,
  source: blank,
  published: maybeText,
  score: figure,
  /** The ticker the headline is about, or "MARKET". */
  symbol: blank,
});
export type NewsFeedItem = v.InferOutput<typeof NewsFeedItem>;

export const NewsFeed = v.object({
  items: v.array(NewsFeedItem),
  summary: v.nullish(NewsSummary, {}),
  note: maybeText,
});
export type NewsFeed = v.InferOutput<typeof NewsFeed>;

export const IntelSource = v.object({
  /** Its chip says either how many items it gave or that it failed. */
  ok: v.boolean(),
  items: maybeFigure,
  error: maybeText,
});
export type IntelSource = v.InferOutput<typeof IntelSource>;

export const IntelItem = v.object({
  title: blank,
  url: v.nullish(v.string(), null),
  /** Only false marks the headline as unverified. */
  verified: v.nullish(v.boolean()),
  source: blank,
  /** Event code, such as "earnings" or "guidance_cut". */
  event: blank,
  /** "positive", "negative" or another word. */
  sentiment: blank,
  /** Fractions 0..1. */
  relevance: figure,
  reliability: figure,
  published: v.nullish(v.string(), null),
});
export type IntelItem = v.InferOutput<typeof IntelItem>;

export const StockIntel = v.object({
  /** The ticker as the service names it; "Open ... in the engine" opens it. */
  ticker: v.string(),
  counts: v.nullish(v.object({ news: figure, social: figure }), {}),
  sentiment: v.nullish(
    v.object({
      label: blank,
      weighted_score: figureOrNull,
      positive: figure,
      negative: figure,
      neutral: figure,
      caveat: blank,
    }),
    {},
  ),
  /** Source key to its state. */
  sources: mapOf(IntelSource),
  /** Event code to the number of items of that type. */
  by_event: mapOf(v.number()),
  items: v.array(IntelItem),
  note: maybeText,
});
export type StockIntel = v.InferOutput<typeof StockIntel>;

/** The bot's news check for one ticker. */
export const NewsSignal = v.object({
  /** What the check says: it cannot be guessed. */
  blocks_buys: v.boolean(),
  /** A code with the prefix "news:", or null. */
  reason: v.nullish(v.string(), null),
  event_risk_mentions: figure,
});
export type NewsSignal = v.InferOutput<typeof NewsSignal>;

// ---------------------------------------------------------------------------
// Market overview and screener.

export const IndexRange = v.picklist(['1mo', '6mo', '1y']);
export type IndexRange = v.InferOutput<typeof IndexRange>;

/** Only the date and the close are drawn. */
export const HistoryBar = v.object({
  /** Date text, yyyy-mm-dd. */
  t: v.string(),
  o: figure,
  h: figure,
  l: figure,
  c: v.number(),
  v: figure,
});
export type HistoryBar = v.InferOutput<typeof HistoryBar>;

export const PriceHistory = v.object({ symbol: blank, bars: v.array(HistoryBar) });
export type PriceHistory = v.InferOutput<typeof PriceHistory>;

/** Preset key to its description, in display order. */
export const ScreenerPresets = v.record(v.string(), v.string());
export type ScreenerPresets = v.InferOutput<typeof ScreenerPresets>;

export const ScreenerRow = v.object({
  /** A click opens it. */
  symbol: v.string(),
  price: figure,
  /** Percent units, rounded by the service. */
  return_1m_pct: figure,
  return_6m_pct: figure,
  rsi14: figure,
  volatility_ann_pct: figure,
  dist_52w_high_pct: figure,
});
export type ScreenerRow = v.InferOutput<typeof ScreenerRow>;

export const ScreenerAnswer = v.object({ results: v.array(ScreenerRow), note: blank });
export type ScreenerAnswer = v.InferOutput<typeof ScreenerAnswer>;

// Trading: risk limits, the kill switch, Telegram approvals, brokers, approvals, strategies,
// the decision log, home, holdings and results.
import * as v from 'valibot';
import { blank, figure, figureOrNull, flag, id, listOf, mapOf, maybe, maybeFigure, maybeText, noneFigure, noneText, texts } from './fields';

// ---------------------------------------------------------------------------
// Risk limits, kill switch and Telegram approvals.

/** The limits a save sends; the kill switch is never part of it. */
export const RiskLimitsUpdate = v.object({
  max_order_value: v.number(),
  /** Percent units: 5 means 5 %. */
  max_daily_loss_pct: v.number(),
  max_exposure_pct: v.number(),
  max_open_positions: v.number(),
  max_strategy_allocation_pct: v.number(),
  /** Times of day, New York time ("09:30"). */
  window_start: v.string(),
  window_end: v.string(),
  /** Null: any stock. */
  approved_symbols: v.nullable(texts),
  pdt_guard: v.boolean(),
});
export type RiskLimitsUpdate = v.InferOutput<typeof RiskLimitsUpdate>;

/**
 * The answer of reading or saving the limits and of both kill-switch calls. It fills a form that a
 * save sends back whole, so every limit is required: a blank would be saved over the real one.
 */
export const RiskLimits = v.object({
  ...RiskLimitsUpdate.entries,
  /** Missing: sent back as true. */
  pdt_guard: v.optional(v.boolean()),
  kill_switch: v.boolean(),
});
export type RiskLimits = v.InferOutput<typeof RiskLimits>;

export const TelegramChat = v.object({
  /** Put into the unlink path unchanged. */
  id,
  username: v.nullish(v.string(), null),
});
export type TelegramChat = v.InferOutput<typeof TelegramChat>;

export const TelegramStatus = v.object({
  /** Decides between the link flow and the set-up text. */
  configured: v.boolean(),
  /** The bot's user name, without "@". */
  bot: blank,
  linked: listOf(TelegramChat),
});
export type TelegramStatus = v.InferOutput<typeof TelegramStatus>;

/** A link that opens the chat with the bot, or the command to send by hand: one of them at least. */
export const TelegramLink = v.union([
  v.object({ url: v.string(), command: blank }),
  v.object({ url: maybeText, command: v.string() }),
]);
export type TelegramLink = v.InferOutput<typeof TelegramLink>;

// ---------------------------------------------------------------------------
// Brokers and the bot's authorisation.

/** One broker of the catalogue; every text is the service's, shown as it comes. */
export const BrokerCatalogEntry = v.object({
  /** Broker id; keys the credential fields the connect dialog asks for. */
  id: v.string(),
  name: v.string(),
  /** "supported", "planned", "not_in_scope", or another word (shown as "not possible"). */
  status: blank,
  how: blank,
  why: maybeText,
  auth: maybeText,
  region: maybeText,
  assets: maybe(texts),
  order_types: maybe(texts),
  /** Absent: not stated. */
  practice: maybe(v.boolean()),
  verified: maybeText,
  approval: maybeText,
  get_keys: maybeText,
  /** Account types that can be connected ("alpaca_paper"), the first one preselected. */
  providers: maybe(texts),
});
export type BrokerCatalogEntry = v.InferOutput<typeof BrokerCatalogEntry>;

export const BrokerCatalog = v.array(BrokerCatalogEntry);

/**
 * One connected account. The stored keys never come back, only `hint`. What decides which
 * account is shown, whether it is real money, and whether the bot may trade on it is required:
 * the page must not guess any of these.
 */
export const BrokerConnection = v.object({
  id,
  /** The confirmation phrase is built from it. */
  label: v.string(),
  /** "<broker>_<type>", or "paper" for the service's internal practice account. */
  provider: v.string(),
  /** "active" for a usable connection. */
  status: v.string(),
  real_money: v.boolean(),
  /** False for a view-only account. */
  can_trade: flag,
  trade_enabled: v.boolean(),
  /** Authorised, but in its cooling-off: no orders yet. */
  trading_pending: flag,
  /** ISO date-time when the cooling-off ends. */
  trading_active_from: v.nullish(v.string(), null),
  hint: blank,
  /** Dollars. */
  max_order_value: figureOrNull,
  daily_notional_cap: figureOrNull,
});
export type BrokerConnection = v.InferOutput<typeof BrokerConnection>;

export const BrokerConnections = v.array(BrokerConnection);

export const ConnectBrokerRequest = v.object({
  provider: v.string(),
  label: v.string(),
  /** Field key to the text as typed. */
  credentials: v.record(v.string(), v.string()),
});
export type ConnectBrokerRequest = v.InferOutput<typeof ConnectBrokerRequest>;

export const TradingAuthorization = v.object({
  max_order_value: v.number(),
  daily_notional_cap: v.number(),
  /** "AUTHORIZE " + the connection's label. */
  confirm: v.string(),
});
export type TradingAuthorization = v.InferOutput<typeof TradingAuthorization>;

// ---------------------------------------------------------------------------
// Trade approvals.

export const ReasoningStep = v.object({ title: blank, text: blank });
export type ReasoningStep = v.InferOutput<typeof ReasoningStep>;

/** A trade a strategy proposes, waiting for the person's OK: what it is about is required. */
export const TradeApproval = v.object({
  id,
  /** "buy"; any other word is a sell. */
  side: v.string(),
  qty: v.number(),
  symbol: v.string(),
  /** Dollars; missing, null or 0: not stated. */
  price: noneFigure,
  stop: noneFigure,
  target: noneFigure,
  strategy: blank,
  reason: noneText,
  /** ISO-8601. */
  expires_at: blank,
  reasoning: v.nullish(v.object({ steps: listOf(ReasoningStep) })),
});
export type TradeApproval = v.InferOutput<typeof TradeApproval>;

export const TradeApprovals = v.array(TradeApproval);

/** The answer to an approval: what the service did with the order. */
export const ApprovalResult = v.object({ result: maybeText });
export type ApprovalResult = v.InferOutput<typeof ApprovalResult>;

// ---------------------------------------------------------------------------
// Strategies and the decision log.

/** One step of a layered decision, in the order the strategy checks them. */
export const CoreLayer = v.object({
  /** The layer's name, unique within one record. */
  layer: v.string(),
  passed: v.boolean(),
  /** A short measured explanation. */
  detail: blank,
});
export type CoreLayer = v.InferOutput<typeof CoreLayer>;

/** A weighted factor of a layered decision; `value` lies in -1..1, null when it has none. */
export const CoreFactor = v.object({ value: figureOrNull, weight: figure });
export type CoreFactor = v.InferOutput<typeof CoreFactor>;

/** The layered decision of the flagship strategy (`morlesk_core`) for one stock. */
export const CoreReasoning = v.object({
  layers: listOf(CoreLayer),
  /** Shown in the map's own key order. */
  factors: mapOf(CoreFactor),
  /** Every layer agrees: the strategy would enter. */
  entry: flag,
  /** The exit condition holds. */
  exit: flag,
});
export type CoreReasoning = v.InferOutput<typeof CoreReasoning>;

/** One strategy family a strategy may use. */
export const StrategyKind = v.object({
  /** The option's text. */
  title: v.string(),
  /** A daily quantitative family; the others are the older intraday and rotation ones. */
  daily: flag,
  description: blank,
});
export type StrategyKind = v.InferOutput<typeof StrategyKind>;

export const StrategyKindList = v.object({
  /** A caution shown above the form. */
  warning: blank,
  /** By strategy key, in display order. */
  kinds: v.record(v.string(), StrategyKind),
});
export type StrategyKindList = v.InferOutput<typeof StrategyKindList>;

/** What a backtest measured; ratios are fractions. */
export const BacktestSummary = v.object({
  /** Names the tested window. */
  window: blank,
  trades: figure,
  total_return: figure,
  max_drawdown: figure,
  sharpe: noneFigure,
  /** Probability that the true Sharpe ratio is above zero. */
  psr: figure,
  /** Simply holding the same stocks over the same window. */
  buy_and_hold_return: figure,
  caveat: maybeText,
});
export type BacktestSummary = v.InferOutput<typeof BacktestSummary>;

export const BacktestGate = v.object({
  /** Anything but true reads as not passed. */
  passed: flag,
  /** Why it did not pass. */
  reasons: listOf(v.string()),
});
export type BacktestGate = v.InferOutput<typeof BacktestGate>;

export const StrategyBacktest = v.object({
  summary: BacktestSummary,
  gate: v.nullish(BacktestGate, {}),
});
export type StrategyBacktest = v.InferOutput<typeof StrategyBacktest>;

export const ApprovalMode = v.picklist(['ask', 'auto']);
export type ApprovalMode = v.InferOutput<typeof ApprovalMode>;

/**
 * What the card offers depends on the status, the approval mode and the account it runs on, so
 * those are required: a guess would offer "Delete" on a running strategy or call an automatic one
 * asking.
 */
export const Strategy = v.object({
  id,
  name: v.string(),
  kind: blank,
  /** "active" runs; every other word (draft, paused...) does not. */
  status: v.string(),
  /** Version of its settings; a backtest belongs to one version. */
  version: figure,
  /** "auto" trades automatically; every other word asks first. */
  approval: v.string(),
  symbols: listOf(v.string()),
  /** Percent of the account's equity. */
  allocation_pct: figure,
  /** Null: the practice account. */
  connection_id: v.nullable(id),
  /** The latest backtest of the current version, null when it has none. */
  last_backtest: v.nullish(StrategyBacktest, null),
});
export type Strategy = v.InferOutput<typeof Strategy>;

export const Strategies = v.array(Strategy);

/** Sent only for daily kinds; otherwise `params` is empty. */
export const DailyStrategyParams = v.object({
  /** Percent of the account risked per trade: 0.5, 1, 2 or 3. */
  risk_per_trade_pct: v.number(),
  /** 1: keep idle cash in SPY. */
  park_idle: v.picklist([0, 1]),
  /** 1: buy only while the whole market is rising. */
  market_filter: v.picklist([0, 1]),
});
export type DailyStrategyParams = v.InferOutput<typeof DailyStrategyParams>;

export const CreateStrategyRequest = v.object({
  /** Left out when the person typed none and the kinds are unknown. */
  name: v.optional(v.string()),
  kind: v.string(),
  symbols: texts,
  params: v.union([DailyStrategyParams, v.record(v.string(), v.never())]),
  allocation_pct: v.number(),
  connection_id: v.nullable(id),
  approval: ApprovalMode,
});
export type CreateStrategyRequest = v.InferOutput<typeof CreateStrategyRequest>;

export const ApprovalModeRequest = v.object({ mode: ApprovalMode });
export type ApprovalModeRequest = v.InferOutput<typeof ApprovalModeRequest>;

/** The second start, after the person accepted starting on real money before the checks pass. */
export const ActivateOverride = v.object({ accept_unproven: v.literal(true) });
export type ActivateOverride = v.InferOutput<typeof ActivateOverride>;

export const ReadinessGroup = v.picklist(['out_of_sample', 'paper', 'operations']);
export type ReadinessGroup = v.InferOutput<typeof ReadinessGroup>;

export const ReadinessCheck = v.object({
  id: blank,
  /** "out_of_sample", "paper" or "operations"; other words are not shown. */
  group: blank,
  passed: v.boolean(),
  title: blank,
  detail: blank,
});
export type ReadinessCheck = v.InferOutput<typeof ReadinessCheck>;

export const ReadinessReport = v.object({
  /** Ready for real money: the verdict the checklist exists for. */
  ready: v.boolean(),
  passed: figure,
  total: figure,
  summary: blank,
  /** "YYYY-MM-DD": the earliest day the practice track record can be complete. */
  earliest_paper_completion: v.nullish(v.string(), null),
  checks: listOf(ReadinessCheck),
});
export type ReadinessReport = v.InferOutput<typeof ReadinessReport>;

/** One outcome of evaluating the active strategies once; every field may be missing. */
export const RunOnceItem = v.object({
  symbol: maybeText,
  action: maybeText,
  state: maybeText,
  reason: maybeText,
  /** A code: why the strategy was not evaluated. */
  skipped: maybeText,
  note: maybeText,
  error: maybeText,
});
export type RunOnceItem = v.InferOutput<typeof RunOnceItem>;

/** An empty list says "No new orders": an answer without one says nothing. */
export const RunOnceResult = v.object({ results: v.array(RunOnceItem) });
export type RunOnceResult = v.InferOutput<typeof RunOnceResult>;

export const ExecutionQuality = v.object({
  strategy: v.object({
    /** 0 says "No strategy orders yet.": a record without a count says nothing of the kind. */
    orders: v.number(),
    fill_rate_pct: figureOrNull,
    avg_slippage_bps: figureOrNull,
    median_seconds_to_fill: figureOrNull,
    skipped_by_timing_rules: figure,
  }),
  note: blank,
});
export type ExecutionQuality = v.InferOutput<typeof ExecutionQuality>;

/** A scalar the strategy saw; `reasoning` is the one structured member. */
export const DecisionInput = v.union([v.number(), v.string(), v.boolean(), v.null()]);
export type DecisionInput = v.InferOutput<typeof DecisionInput>;

export const DecisionLogEntry = v.object({
  /** The row's key and which detail is open. */
  id,
  /** ISO-8601. */
  ts: blank,
  symbol: blank,
  /** "enter", "exit", "skip" or another word of the service. */
  action: blank,
  mode: blank,
  /** Empty when the strategy proposed nothing. */
  proposal: v.nullish(
    v.object({
      side: maybeText,
      qty: maybeFigure,
      /** The service may send it as numeric text. */
      price: maybe(v.union([v.number(), v.string()])),
      stop: maybeFigure,
    }),
    {},
  ),
  risk: v.nullish(
    v.object({
      /** Missing: the risk engine gave no verdict. */
      approved: v.nullish(v.boolean()),
      reasons: maybe(texts),
      note: maybeText,
    }),
    {},
  ),
  order_state: maybeText,
  order_id: v.nullish(id),
  inputs: v.nullish(v.objectWithRest({ reasoning: v.optional(CoreReasoning) }, v.unknown()), {}),
});
export type DecisionLogEntry = v.InferOutput<typeof DecisionLogEntry>;

export const DecisionLog = v.array(DecisionLogEntry);

// ---------------------------------------------------------------------------
// Home: engine status.

/** One of the caller's running strategies, as the engine reports it. */
export const EngineStrategy = v.object({
  id,
  name: blank,
  /** Strategy key ("morlesk_core"). */
  kind: blank,
});
export type EngineStrategy = v.InferOutput<typeof EngineStrategy>;

export const ProviderStatus = v.object({
  /** "ok" and "unknown" mean no trouble; any other word is trouble with that feed. */
  status: blank,
});
export type ProviderStatus = v.InferOutput<typeof ProviderStatus>;

/** The answer of GET /api/v1/quant/engine. */
export const EngineStatus = v.object({
  /** How many run is the sentence's subject: "idle" must not be guessed. */
  active_strategies: v.array(EngineStrategy),
  /** Market-data feed name to its state. */
  providers: mapOf(ProviderStatus),
  /** An operator halted trading for everyone. */
  global_halt: flag,
});
export type EngineStatus = v.InferOutput<typeof EngineStatus>;

/** A held position of a broker account. */
export const HeldPosition = v.object({ symbol: blank, qty: figure });
export type HeldPosition = v.InferOutput<typeof HeldPosition>;

/** The answer of GET /api/v1/portfolio/connections/{id}; dollars throughout. */
export const ConnectionPortfolio = v.object({
  account: v.object({ equity: figure, day_pnl: figure, cash: figure }),
  /** "Holding nothing" is said from it. */
  positions: v.array(HeldPosition),
});
export type ConnectionPortfolio = v.InferOutput<typeof ConnectionPortfolio>;

// ---------------------------------------------------------------------------
// Holdings.

/** One account of GET /api/v1/wallet. An account the service could not read carries `error` and may miss its figures. */
export const WalletAccount = v.object({
  /** "paper" marks the service's internal practice account. */
  id,
  /** Provider id; "paper" also marks the internal practice account. */
  provider: v.string(),
  label: blank,
  /** Why the broker account was not read. */
  error: maybeText,
  real_money: v.boolean(),
  /** Dollars. */
  equity: maybeFigure,
  cash: maybeFigure,
  positions: maybe(v.array(HeldPosition)),
});
export type WalletAccount = v.InferOutput<typeof WalletAccount>;

export const Wallet = v.object({ accounts: v.array(WalletAccount) });
export type Wallet = v.InferOutput<typeof Wallet>;

/** An open position of the internal practice account. */
export const PracticePosition = v.object({
  /** A click opens the stock. */
  symbol: v.string(),
  qty: figure,
  /** Dollars per share. */
  avg_price: figure,
  price: figure,
  /** False when `price` is not a current quote. */
  price_is_live: flag,
  value: figure,
  unrealized: figure,
  /** A fraction (0.052 is +5.2 %), unlike other fields named _pct. */
  unrealized_pct: figure,
  opened_day: blank,
});
export type PracticePosition = v.InferOutput<typeof PracticePosition>;

/** A round trip from entry to exit, as the practice account and the backtester report it. */
export const ClosedTrade = v.object({
  symbol: blank,
  /** Date or timestamp texts; the first ten characters are the ISO date. */
  entry_t: blank,
  exit_t: blank,
  qty: figure,
  entry_px: figure,
  exit_px: figure,
  pnl: figure,
  /** Fraction. */
  ret: figure,
});
export type ClosedTrade = v.InferOutput<typeof ClosedTrade>;

export const ClosedPosition = v.object({
  ...ClosedTrade.entries,
  /** The strategy that traded it. */
  strategy: blank,
});
export type ClosedPosition = v.InferOutput<typeof ClosedPosition>;

export const ClosedStats = v.object({
  trades: figure,
  /** Fractions. */
  win_rate: figure,
  /** Null when it has no value (no losing trade). */
  profit_factor: figureOrNull,
  avg_return: figure,
  best: figure,
  worst: figure,
});
export type ClosedStats = v.InferOutput<typeof ClosedStats>;

/**
 * The answer of GET /api/v1/quant/portfolio: the service's internal practice account (fake money).
 * Its two lists are required: "No open practice positions." must not be said of an answer that
 * has no list.
 */
export const PracticePortfolio = v.object({
  /** Dollars. */
  equity: figure,
  cash: figure,
  start_cash: figure,
  unrealized_pnl: figure,
  realized_pnl: figure,
  /** Fraction since the start. */
  total_return: figure,
  positions: v.array(PracticePosition),
  closed_positions: v.array(ClosedPosition),
  closed_stats: v.nullish(ClosedStats, {}),
});
export type PracticePortfolio = v.InferOutput<typeof PracticePortfolio>;

/** Risk figures of the current holdings; fractions unless said otherwise. */
export const PortfolioRiskFigures = v.object({
  vol_annual: figure,
  var95_1d_parametric: figure,
  /** Dollars. */
  var95_1d_usd: noneFigure,
  cvar95_1d_historical: figure,
  /** Against SPY; null when it cannot be measured. */
  beta: figureOrNull,
  /** Tells figures from an empty answer. */
  concentration: v.object({ effective_positions: figure, largest: blank, largest_weight: figure }),
  invested_fraction: figure,
});
export type PortfolioRiskFigures = v.InferOutput<typeof PortfolioRiskFigures>;

/** No figures can be given; `note` says why. */
export const PortfolioRiskNote = v.object({ note: v.string() });
export type PortfolioRiskNote = v.InferOutput<typeof PortfolioRiskNote>;

/** The answer of GET /api/v1/quant/portfolio-risk: a note stands in place of the figures. */
export const PortfolioRisk = v.union([PortfolioRiskNote, PortfolioRiskFigures]);
export type PortfolioRisk = v.InferOutput<typeof PortfolioRisk>;

// ---------------------------------------------------------------------------
// Results.

/** One daily snapshot of the account value: a point of the chart. */
export const EquitySnapshot = v.object({
  day: v.string(),
  /** Dollars. */
  equity: v.number(),
});
export type EquitySnapshot = v.InferOutput<typeof EquitySnapshot>;

export const EquityStats = v.object({
  days: figure,
  /** Fractions; missing when they cannot be measured yet. */
  total_return: maybeFigure,
  max_drawdown: maybeFigure,
  /** Daily returns, annualised. */
  sharpe: figureOrNull,
  /** A remark on the snapshots. */
  note: noneText,
});
export type EquityStats = v.InferOutput<typeof EquityStats>;

/** Over all closed trades. */
export const OverallResults = v.object({
  trades: figure,
  /** Dollars. */
  realized_pnl: maybeFigure,
  win_rate: figure,
  profit_factor: figureOrNull,
  /** t-statistic of the average trade. */
  t_stat: figureOrNull,
});
export type OverallResults = v.InferOutput<typeof OverallResults>;

export const StrategyResults = v.object({
  /** Null for the row of manual trades. */
  strategy_id: v.nullish(id, null),
  name: blank,
  /** Strategy key. */
  kind: blank,
  /** "active" for a running strategy. */
  status: blank,
  trades: figure,
  realized_pnl: maybeFigure,
  win_rate: figure,
  profit_factor: figureOrNull,
  /** Fraction per trade. */
  avg_return: figure,
  t_stat: figureOrNull,
});
export type StrategyResults = v.InferOutput<typeof StrategyResults>;

/**
 * The answer of GET /api/v1/quant/performance: measured from the bot's fills only. The lists and
 * counts that the page would otherwise call empty ("No strategies yet.", "No automated decisions
 * yet.", "None.") are required.
 */
export const PerformanceReport = v.object({
  equity_curve: v.array(EquitySnapshot),
  equity_stats: v.nullish(EquityStats, {}),
  overall: v.nullish(OverallResults, {}),
  by_strategy: v.array(StrategyResults),
  /** Action word to count; "none" counts evaluations without a signal. */
  decisions_30d: v.record(v.string(), v.number()),
  /** Reason code to count. */
  risk_rejections: v.record(v.string(), v.number()),
  note: blank,
});
export type PerformanceReport = v.InferOutput<typeof PerformanceReport>;

export const ProviderTrack = v.object({
  /** Fraction. */
  hit_rate: figure,
  scored: figure,
  /** Only false adds "(too few to be reliable)". */
  reliable: v.nullish(v.boolean()),
});
export type ProviderTrack = v.InferOutput<typeof ProviderTrack>;

/** The answer of GET /api/v1/research/track-record. */
export const TrackRecord = v.object({
  scored: figure,
  /** Reports not yet 21 days old. */
  pending: figure,
  /** Share of the scored stocks that rose anyway. */
  base_rate_up: figureOrNull,
  by_provider: v.record(v.string(), ProviderTrack),
  caveat: blank,
});
export type TrackRecord = v.InferOutput<typeof TrackRecord>;

// Trading: risk limits, the kill switch, Telegram approvals, brokers, approvals, strategies,
// the decision log, home, holdings and results.

// ---------------------------------------------------------------------------
// Risk limits, kill switch and Telegram approvals.

/** The limits a save sends; the kill switch is never part of it. */
export interface RiskLimitsUpdate {
  max_order_value: number;
  /** Percent units: 5 means 5 %. */
  max_daily_loss_pct: number;
  max_exposure_pct: number;
  max_open_positions: number;
  max_strategy_allocation_pct: number;
  /** Times of day, New York time ("09:30"). */
  window_start: string;
  window_end: string;
  /** Null: any stock. */
  approved_symbols: string[] | null;
  pdt_guard: boolean;
}

/** The answer of reading or saving the limits and of both kill-switch calls. */
export interface RiskLimits extends Omit<RiskLimitsUpdate, 'pdt_guard'> {
  pdt_guard?: boolean;
  kill_switch: boolean;
}

export interface TelegramChat {
  id: string | number;
  username: string | null;
}

export interface TelegramStatus {
  configured: boolean;
  /** The bot's user name, without "@". */
  bot: string;
  linked: TelegramChat[];
}

export interface TelegramLink {
  /** Opens the chat with the bot; absent when the command has to be sent by hand. */
  url?: string;
  command: string;
}

// ---------------------------------------------------------------------------
// Brokers and the bot's authorisation.

/** One broker of the catalogue; every text is the service's, shown as it comes. */
export interface BrokerCatalogEntry {
  /** Broker id; keys the credential fields the connect dialog asks for. */
  id: string;
  name: string;
  /** "supported", "planned", "not_in_scope", or another word (shown as "not possible"). */
  status: string;
  how: string;
  why?: string;
  auth?: string;
  region?: string;
  assets?: string[];
  order_types?: string[];
  /** Absent: not stated. */
  practice?: boolean;
  verified?: string;
  approval?: string;
  get_keys?: string;
  /** Account types that can be connected ("alpaca_paper"), the first one preselected. */
  providers?: string[];
}

/** One connected account. The stored keys never come back, only `hint`. */
export interface BrokerConnection {
  id: string | number;
  label: string;
  /** "<broker>_<type>", or "paper" for the service's internal practice account. */
  provider: string;
  /** "active" for a usable connection. */
  status: string;
  real_money: boolean;
  /** False for a view-only account. */
  can_trade: boolean;
  trade_enabled: boolean;
  /** Authorised, but in its cooling-off: no orders yet. */
  trading_pending: boolean;
  /** ISO date-time when the cooling-off ends. */
  trading_active_from: string | null;
  hint: string;
  /** Dollars. */
  max_order_value: number | null;
  daily_notional_cap: number | null;
}

export interface ConnectBrokerRequest {
  provider: string;
  label: string;
  /** Field key to the text as typed. */
  credentials: Record<string, string>;
}

export interface TradingAuthorization {
  max_order_value: number;
  daily_notional_cap: number;
  /** "AUTHORIZE " + the connection's label. */
  confirm: string;
}

// ---------------------------------------------------------------------------
// Trade approvals.

export interface ReasoningStep {
  title: string;
  text: string;
}

/** A trade a strategy proposes, waiting for the person's OK. */
export interface TradeApproval {
  id: string | number;
  /** "buy"; any other word is a sell. */
  side: string;
  qty: number;
  symbol: string;
  /** Dollars; missing, null or 0: not stated. */
  price?: number | null;
  stop?: number | null;
  target?: number | null;
  strategy: string;
  reason?: string | null;
  /** ISO-8601. */
  expires_at: string;
  reasoning?: { steps: ReasoningStep[] } | null;
}

/** The answer to an approval: what the service did with the order. */
export interface ApprovalResult {
  result?: string;
}

// ---------------------------------------------------------------------------
// Strategies and the decision log.

/** One step of a layered decision, in the order the strategy checks them. */
export interface CoreLayer {
  /** The layer's name, unique within one record. */
  layer: string;
  passed: boolean;
  /** A short measured explanation. */
  detail: string;
}

/** A weighted factor of a layered decision; `value` lies in -1..1, null when it has none. */
export interface CoreFactor {
  value: number | null;
  weight: number;
}

/** The layered decision of the flagship strategy (`morlesk_core`) for one stock. */
export interface CoreReasoning {
  layers: CoreLayer[];
  /** Shown in the map's own key order. */
  factors: Record<string, CoreFactor>;
  /** Every layer agrees: the strategy would enter. */
  entry: boolean;
  /** The exit condition holds. */
  exit: boolean;
}

/** One strategy family a strategy may use. */
export interface StrategyKind {
  title: string;
  /** A daily quantitative family; the others are the older intraday and rotation ones. */
  daily: boolean;
  description: string;
}

export interface StrategyKindList {
  /** A caution shown above the form. */
  warning: string;
  /** By strategy key, in display order. */
  kinds: Record<string, StrategyKind>;
}

/** What a backtest measured; ratios are fractions. */
export interface BacktestSummary {
  /** Names the tested window. */
  window: string;
  trades: number;
  total_return: number;
  max_drawdown: number;
  sharpe?: number | null;
  /** Probability that the true Sharpe ratio is above zero. */
  psr: number;
  /** Simply holding the same stocks over the same window. */
  buy_and_hold_return: number;
  caveat?: string;
}

export interface BacktestGate {
  passed: boolean;
  /** Why it did not pass. */
  reasons: string[];
}

export interface StrategyBacktest {
  summary: BacktestSummary;
  gate: BacktestGate;
}

export type ApprovalMode = 'ask' | 'auto';

export interface Strategy {
  id: string | number;
  name: string;
  kind: string;
  /** "active" runs; every other word (draft, paused...) does not. */
  status: string;
  /** Version of its settings; a backtest belongs to one version. */
  version: number;
  approval: ApprovalMode;
  symbols: string[];
  /** Percent of the account's equity. */
  allocation_pct: number;
  /** Null: the practice account. */
  connection_id: string | number | null;
  /** The latest backtest of the current version, null when it has none. */
  last_backtest: StrategyBacktest | null;
}

/** Sent only for daily kinds; otherwise `params` is empty. */
export interface DailyStrategyParams {
  /** Percent of the account risked per trade: 0.5, 1, 2 or 3. */
  risk_per_trade_pct: number;
  /** 1: keep idle cash in SPY. */
  park_idle: 0 | 1;
  /** 1: buy only while the whole market is rising. */
  market_filter: 0 | 1;
}

export interface CreateStrategyRequest {
  /** Left out when the person typed none and the kinds are unknown. */
  name?: string;
  kind: string;
  symbols: string[];
  params: DailyStrategyParams | Record<string, never>;
  allocation_pct: number;
  connection_id: string | number | null;
  approval: ApprovalMode;
}

export interface ApprovalModeRequest {
  mode: ApprovalMode;
}

/** The second start, after the person accepted starting on real money before the checks pass. */
export interface ActivateOverride {
  accept_unproven: true;
}

export type ReadinessGroup = 'out_of_sample' | 'paper' | 'operations';

export interface ReadinessCheck {
  id: string;
  /** "out_of_sample", "paper" or "operations"; other words are not shown. */
  group: string;
  passed: boolean;
  title: string;
  detail: string;
}

export interface ReadinessReport {
  /** Ready for real money. */
  ready: boolean;
  passed: number;
  total: number;
  summary: string;
  /** "YYYY-MM-DD": the earliest day the practice track record can be complete. */
  earliest_paper_completion: string | null;
  checks: ReadinessCheck[];
}

/** One outcome of evaluating the active strategies once; every field may be missing. */
export interface RunOnceItem {
  symbol?: string;
  action?: string;
  state?: string;
  reason?: string;
  /** A code: why the strategy was not evaluated. */
  skipped?: string;
  note?: string;
  error?: string;
}

export interface RunOnceResult {
  results: RunOnceItem[];
}

export interface ExecutionQuality {
  strategy: {
    orders: number;
    fill_rate_pct: number | null;
    avg_slippage_bps: number | null;
    median_seconds_to_fill: number | null;
    skipped_by_timing_rules: number;
  };
  note: string;
}

/** A scalar the strategy saw; `reasoning` is the one structured member. */
export type DecisionInput = number | string | boolean | null;

export interface DecisionLogEntry {
  id: string | number;
  /** ISO-8601. */
  ts: string;
  symbol: string;
  /** "enter", "exit", "skip" or another word of the service. */
  action: string;
  mode: string;
  /** Empty when the strategy proposed nothing. */
  proposal: {
    side?: string;
    qty?: number;
    /** The service may send it as numeric text. */
    price?: number | string;
    stop?: number;
  };
  risk: {
    /** Missing: the risk engine gave no verdict. */
    approved?: boolean | null;
    reasons?: string[];
    note?: string;
  };
  order_state?: string | null;
  order_id?: string | number | null;
  inputs: { [name: string]: DecisionInput | CoreReasoning | undefined; reasoning?: CoreReasoning };
}

// ---------------------------------------------------------------------------
// Home: engine status.

/** One of the caller's running strategies, as the engine reports it. */
export interface EngineStrategy {
  id: string | number;
  name: string;
  /** Strategy key ("morlesk_core"). */
  kind: string;
}

export interface ProviderStatus {
  /** "ok" and "unknown" mean no trouble; any other word is trouble with that feed. */
  status: string;
}

/** The answer of GET /api/v1/quant/engine. */
export interface EngineStatus {
  active_strategies: EngineStrategy[];
  /** Market-data feed name to its state. */
  providers: Record<string, ProviderStatus>;
  /** An operator halted trading for everyone. */
  global_halt: boolean;
}

/** A held position of a broker account. */
export interface HeldPosition {
  symbol: string;
  qty: number;
}

/** The answer of GET /api/v1/portfolio/connections/{id}; dollars throughout. */
export interface ConnectionPortfolio {
  account: { equity: number; day_pnl: number; cash: number };
  positions: HeldPosition[];
}

// ---------------------------------------------------------------------------
// Holdings.

/** One account of GET /api/v1/wallet. An account the service could not read carries `error` and may miss its figures. */
export interface WalletAccount {
  /** "paper" marks the service's internal practice account. */
  id: string | number;
  /** Provider id; "paper" also marks the internal practice account. */
  provider: string;
  label: string;
  /** Why the broker account was not read. */
  error?: string | null;
  real_money: boolean;
  /** Dollars. */
  equity?: number;
  cash?: number;
  positions?: HeldPosition[];
}

export interface Wallet {
  accounts: WalletAccount[];
}

/** An open position of the internal practice account. */
export interface PracticePosition {
  symbol: string;
  qty: number;
  /** Dollars per share. */
  avg_price: number;
  price: number;
  /** False when `price` is not a current quote. */
  price_is_live: boolean;
  value: number;
  unrealized: number;
  /** A fraction (0.052 is +5.2 %), unlike other fields named _pct. */
  unrealized_pct: number;
  opened_day: string;
}

/** A round trip from entry to exit, as the practice account and the backtester report it. */
export interface ClosedTrade {
  symbol: string;
  /** Date or timestamp texts; the first ten characters are the ISO date. */
  entry_t: string;
  exit_t: string;
  qty: number;
  entry_px: number;
  exit_px: number;
  pnl: number;
  /** Fraction. */
  ret: number;
}

export interface ClosedPosition extends ClosedTrade {
  /** The strategy that traded it. */
  strategy: string;
}

export interface ClosedStats {
  trades: number;
  /** Fractions. */
  win_rate: number;
  /** Null when it has no value (no losing trade). */
  profit_factor: number | null;
  avg_return: number;
  best: number;
  worst: number;
}

/** The answer of GET /api/v1/quant/portfolio: the service's internal practice account (fake money). */
export interface PracticePortfolio {
  /** Dollars. */
  equity: number;
  cash: number;
  start_cash: number;
  unrealized_pnl: number;
  realized_pnl: number;
  /** Fraction since the start. */
  total_return: number;
  positions: PracticePosition[];
  closed_positions: ClosedPosition[];
  closed_stats: ClosedStats;
}

/** Risk figures of the current holdings; fractions unless said otherwise. */
export interface PortfolioRiskFigures {
  vol_annual: number;
  var95_1d_parametric: number;
  /** Dollars. */
  var95_1d_usd?: number | null;
  cvar95_1d_historical: number;
  /** Against SPY; null when it cannot be measured. */
  beta: number | null;
  concentration: { effective_positions: number; largest: string; largest_weight: number };
  invested_fraction: number;
}

/** No figures can be given; `note` says why. */
export interface PortfolioRiskNote {
  note: string;
}

/** The answer of GET /api/v1/quant/portfolio-risk. */
export type PortfolioRisk = PortfolioRiskFigures | PortfolioRiskNote;

// ---------------------------------------------------------------------------
// Results.

/** One daily snapshot of the account value. */
export interface EquitySnapshot {
  day: string;
  /** Dollars. */
  equity: number;
}

export interface EquityStats {
  days: number;
  /** Fractions; missing when they cannot be measured yet. */
  total_return?: number;
  max_drawdown?: number;
  /** Daily returns, annualised. */
  sharpe: number | null;
  /** A remark on the snapshots. */
  note?: string | null;
}

/** Over all closed trades. */
export interface OverallResults {
  trades: number;
  /** Dollars. */
  realized_pnl?: number;
  win_rate: number;
  profit_factor: number | null;
  /** t-statistic of the average trade. */
  t_stat: number | null;
}

export interface StrategyResults {
  /** Null for the row of manual trades. */
  strategy_id: string | number | null;
  name: string;
  /** Strategy key. */
  kind: string;
  /** "active" for a running strategy. */
  status: string;
  trades: number;
  realized_pnl?: number;
  win_rate: number;
  profit_factor: number | null;
  /** Fraction per trade. */
  avg_return: number;
  t_stat: number | null;
}

/** The answer of GET /api/v1/quant/performance: measured from the bot's fills only. */
export interface PerformanceReport {
  equity_curve: EquitySnapshot[];
  equity_stats: EquityStats;
  overall: OverallResults;
  by_strategy: StrategyResults[];
  /** Action word to count; "none" counts evaluations without a signal. */
  decisions_30d: Record<string, number>;
  /** Reason code to count. */
  risk_rejections: Record<string, number>;
  note: string;
}

export interface ProviderTrack {
  /** Fraction. */
  hit_rate: number;
  scored: number;
  reliable: boolean;
}

/** The answer of GET /api/v1/research/track-record. */
export interface TrackRecord {
  scored: number;
  /** Reports not yet 21 days old. */
  pending: number;
  /** Share of the scored stocks that rose anyway. */
  base_rate_up: number | null;
  by_provider: Record<string, ProviderTrack>;
  caveat: string;
}

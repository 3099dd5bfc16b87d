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

/** GET /api/v1/quant/engine. */
export interface EngineStatus {
  /** An operator has halted trading for everyone: no strategy starts. */
  global_halt: boolean;
}

// ---------------------------------------------------------------------------
// Holdings.

// ---------------------------------------------------------------------------
// Results.

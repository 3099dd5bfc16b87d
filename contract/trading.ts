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

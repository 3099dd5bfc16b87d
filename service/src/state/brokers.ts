// Broker connections, the bot's authorisation on each, and the trade-approval queue.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.

/** One connected account. The keys themselves are never kept here: only the hint that names them. */
export interface StoredConnection {
  id: string;
  label: string;
  /** "<broker>_<type>", or "paper" for the internal practice account. */
  provider: string;
  status: string;
  real_money: boolean;
  can_trade: boolean;
  trade_enabled: boolean;
  /** Clock time (ms) when the cooling-off of a real-money authorisation ends; null without one. */
  active_from: number | null;
  hint: string;
  max_order_value: number | null;
  daily_notional_cap: number | null;
  created: number;
}

export interface StoredStep {
  title: string;
  text: string;
}

/** A proposed trade waiting for the person's OK. */
export interface StoredApproval {
  id: string;
  connection_id: string;
  /** The strategy that proposed it and the decision-log entry that records it. */
  strategy_id: string;
  decision_id: string;
  side: 'buy' | 'sell';
  qty: number;
  symbol: string;
  price: number;
  stop: number | null;
  target: number | null;
  strategy: string;
  reason: string;
  created: number;
  /** Clock time (ms). */
  expires: number;
  steps: StoredStep[];
}

export interface BrokersState {
  /** Real-money account types the bot may trade on can be connected and authorised. */
  live_trading: boolean;
  next_id: number;
  /** By user id. */
  connections: Record<string, StoredConnection[]>;
  /** By user id, in the order proposed. */
  approvals: Record<string, StoredApproval[]>;
}

export function createBrokersState(): BrokersState {
  return { live_trading: false, next_id: 1, connections: {}, approvals: {} };
}

export function connectionsOf(state: BrokersState, userId: string): StoredConnection[] {
  if (!Object.hasOwn(state.connections, userId)) state.connections[userId] = [];
  return state.connections[userId] ?? [];
}

export function approvalsOf(state: BrokersState, userId: string): StoredApproval[] {
  if (!Object.hasOwn(state.approvals, userId)) state.approvals[userId] = [];
  return state.approvals[userId] ?? [];
}

export function newId(state: BrokersState, prefix: string): string {
  const id = `${prefix}-${state.next_id}`;
  state.next_id += 1;
  return id;
}

/** Authorised and past any cooling-off: the bot may place orders through it now. */
export function mayTradeNow(conn: StoredConnection, nowMs: number): boolean {
  return conn.status === 'active' && conn.can_trade && conn.trade_enabled && (conn.active_from === null || conn.active_from <= nowMs);
}

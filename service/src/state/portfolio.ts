// What the bot's orders filled at, in every account it trades: the one record the practice
// account, the broker accounts, Holdings, Home and Results are all figured from.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.

export interface Fill {
  id: string;
  /** "paper" for the service's internal practice account, else the broker connection's id. */
  account: string;
  /** The strategy that traded, null for a trade of no strategy. */
  strategy_id: string | null;
  /** Its name and strategy key when it traded. */
  strategy: string;
  kind: string;
  symbol: string;
  side: 'buy' | 'sell';
  qty: number;
  /** Dollars per share: the made-up price when it filled. */
  price: number;
  /** The market day it filled on ("YYYY-MM-DD"), and when (ISO-8601). */
  day: string;
  ts: string;
  /** A buy's protective stop in dollars; null for none. */
  stop: number | null;
  order_id: string;
}

export interface PortfolioState {
  next_fill: number;
  /** By user id, in the order they filled. */
  fills: Record<string, Fill[]>;
}

export function createPortfolioState(): PortfolioState {
  return { next_fill: 1, fills: {} };
}

export function fillsOf(state: PortfolioState, userId: string): Fill[] {
  if (!Object.hasOwn(state.fills, userId)) state.fills[userId] = [];
  return state.fills[userId] ?? [];
}

export function recordFill(state: PortfolioState, userId: string, fill: Omit<Fill, 'id'>): Fill {
  const made = { id: `fill-${state.next_fill}`, ...fill };
  state.next_fill += 1;
  fillsOf(state, userId).push(made);
  return made;
}

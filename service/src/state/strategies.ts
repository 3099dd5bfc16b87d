// Strategies with their versions and backtests, readiness, run-once results and the decision log.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.
import type { ApprovalMode, DecisionLogEntry, StrategyBacktest } from '../../../contract';

export interface StoredBacktest extends StrategyBacktest {
  /** The settings version it tested; a newer version needs a new one. */
  version: number;
  ran: number;
}

export interface StoredStrategy {
  id: string;
  name: string;
  kind: string;
  /** "draft", "active" or "paused". */
  status: string;
  version: number;
  approval: ApprovalMode;
  symbols: string[];
  allocation_pct: number;
  connection_id: string | null;
  params: Record<string, number>;
  last_backtest: StoredBacktest | null;
  created: number;
  /** Clock time (ms) of the latest start, null while it never ran. */
  activated: number | null;
  /** Started on real money by the person's explicit choice before the checks passed. */
  unproven: boolean;
  /** "YYYY-MM-DD" of the latest evaluation on demand; one per trading day. */
  evaluated_day: string | null;
}

export interface StrategiesState {
  next_id: number;
  /** By user id, in the order created. */
  strategies: Record<string, StoredStrategy[]>;
  /** By user id, newest first. */
  decisions: Record<string, DecisionLogEntry[]>;
}

export function createStrategiesState(): StrategiesState {
  return { next_id: 1, strategies: {}, decisions: {} };
}

export function strategiesOf(state: StrategiesState, userId: string): StoredStrategy[] {
  if (!Object.hasOwn(state.strategies, userId)) state.strategies[userId] = [];
  return state.strategies[userId] ?? [];
}

export function decisionsOf(state: StrategiesState, userId: string): DecisionLogEntry[] {
  if (!Object.hasOwn(state.decisions, userId)) state.decisions[userId] = [];
  return state.decisions[userId] ?? [];
}

export function newStrategyId(state: StrategiesState): string {
  const id = `stg-${state.next_id}`;
  state.next_id += 1;
  return id;
}

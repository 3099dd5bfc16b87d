// Home's logic without markup: the greeting, the watched symbols, the verdict line of one stock
// and the account its balance tiles show.
import type { BrokerConnection, EngineStatus, StockAnalysis, Watchlist } from '../../contract';
import { shownConnections } from './brokers';

/** Home summarises this many watched stocks at most. */
export const WATCHED_LIMIT = 6;
export const DEFAULT_SYMBOLS: readonly string[] = ['AAPL', 'MSFT', 'NVDA', 'JPM'];

export function greeting(hour: number): string {
  if (hour < 12) return 'Good morning';
  if (hour < 18) return 'Good afternoon';
  return 'Good evening';
}

/** "trader_42.desk@x.com" gives "Trader": the address's name up to its first ".", "_" or "-". */
export function firstName(email: string): string {
  const name = email.split('@')[0]?.split(/[._-]/)[0] ?? '';
  return name.charAt(0).toUpperCase() + name.slice(1);
}

/** Every list's symbols in order, each once, at most six; the defaults when none is watched. */
export function watchedSymbols(lists: readonly Watchlist[]): string[] {
  const symbols = lists.flatMap((list) => list.symbols);
  const distinct = [...new Set(symbols)].slice(0, WATCHED_LIMIT);
  return distinct.length > 0 ? distinct : [...DEFAULT_SYMBOLS];
}

export interface Verdict {
  text: string;
  cls: '' | 'up' | 'down';
}

/** The one-line verdict of an analysis that could be made. */
export function signalSummary(analysis: StockAnalysis): Verdict {
  const core = analysis.ok ? analysis.core : undefined;
  if (!core) return { text: 'Not enough history to judge', cls: '' };
  if (core.entry) return { text: 'Buy signal: every check passed', cls: 'up' };
  if (core.exit) return { text: 'Stay out: the trend has turned', cls: 'down' };
  const passed = core.layers.filter((l) => l.passed).length;
  const missing = core.layers.find((l) => !l.passed);
  const rest = missing ? `, still missing: ${missing.layer.toLowerCase()}` : '';
  return { text: `Waiting: ${passed} of ${core.layers.length} checks pass${rest}`, cls: '' };
}

/** "ok" and "unknown" are no trouble; any other word from a feed is. */
export function feedTrouble(engine: EngineStatus): boolean {
  return Object.values(engine.providers).some((p) => p.status !== 'ok' && p.status !== 'unknown');
}

/**
 * The account the balance tiles show: among the listed connections the bot can trade on, the
 * first with real money, else the first. The service's own practice account is never chosen.
 */
export function chosenAccount(connections: readonly BrokerConnection[]): BrokerConnection | null {
  const tradable = shownConnections(connections).filter((c) => c.can_trade === true);
  return tradable.find((c) => c.real_money === true) ?? tradable[0] ?? null;
}

// The few Holdings figures the page works out itself.
import type { PortfolioRisk, PracticePortfolio, WalletAccount } from '../../contract';

/** A part of the account's value; 0 when the account is worth nothing, never NaN or Infinity. */
export function shareOf(part: number, equity: number): number {
  return equity === 0 ? 0 : part / equity;
}

export const holdingsValue = (p: PracticePortfolio): number => p.equity - p.cash;

/** The accounts at brokers: the service's internal practice account is shown apart. */
export function brokerAccounts(accounts: readonly WalletAccount[]): WalletAccount[] {
  return accounts.filter((a) => a.id !== 'paper' && a.provider !== 'paper');
}

const isObject = (x: unknown): x is Record<string, unknown> => typeof x === 'object' && x !== null && !Array.isArray(x);
const isNumber = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x);

/** A practice account whose figures the money formatters can take. */
export function isPracticePortfolio(x: unknown): x is PracticePortfolio {
  return (
    isObject(x) &&
    ['equity', 'cash', 'start_cash', 'unrealized_pnl', 'realized_pnl', 'total_return'].every((k) => isNumber(x[k])) &&
    Array.isArray(x.positions) &&
    x.positions.every((p) => isObject(p) && typeof p.symbol === 'string' && isNumber(p.value) && isNumber(p.unrealized)) &&
    Array.isArray(x.closed_positions) &&
    x.closed_positions.every((c) => isObject(c) && typeof c.entry_t === 'string' && typeof c.exit_t === 'string' && isNumber(c.pnl)) &&
    isObject(x.closed_stats)
  );
}

/** Either a note or the figures with their concentration. */
export function isPortfolioRisk(x: unknown): x is PortfolioRisk {
  return isObject(x) && (typeof x.note === 'string' || isObject(x.concentration));
}

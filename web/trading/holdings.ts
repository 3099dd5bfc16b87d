// The few Holdings figures the page works out itself.
import type { PracticePortfolio, WalletAccount } from '../../contract';

/** A part of the account's value; 0 when the account is worth nothing, never NaN or Infinity. */
export function shareOf(part: number, equity: number): number {
  return equity === 0 ? 0 : part / equity;
}

export const holdingsValue = (p: PracticePortfolio): number => p.equity - p.cash;

/** The accounts at brokers: the service's internal practice account is shown apart. */
export function brokerAccounts(accounts: readonly WalletAccount[]): WalletAccount[] {
  return accounts.filter((a) => a.id !== 'paper' && a.provider !== 'paper');
}

// The texts of the trade-approval queue, apart from its markup.
import type { TradeApproval } from '../../contract';
import { toFixedPoint } from '../core/format';

export const isBuy = (trade: Pick<TradeApproval, 'side'>): boolean => trade.side === 'buy';

/** A price the service stated: missing, null and 0 all mean it did not. */
function stated(x: number | null | undefined): x is number {
  return typeof x === 'number' && Number.isFinite(x) && x !== 0;
}

const grouped = (x: number, digits = 0) =>
  new Intl.NumberFormat(undefined, { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(x);

/** A share count with the locale's grouping and every decimal it has: fractional shares are real. */
const shares = (x: number) => new Intl.NumberFormat(undefined, { maximumFractionDigits: 20 }).format(x);

/** "Buy 1,200 AAPL", "Buy 0.4 AAPL" */
export function tradeHeadline(trade: TradeApproval): string {
  return `${isBuy(trade) ? 'Buy' : 'Sell'} ${shares(trade.qty)} ${trade.symbol}`;
}

/** " at about $187.50 ($225,000)", or nothing without a price. */
export function tradePrice(trade: TradeApproval): string {
  if (!stated(trade.price)) return '';
  return ` at about $${toFixedPoint(trade.price, 2)} ($${grouped(trade.qty * trade.price)})`;
}

export function expiresAt(iso: string): string {
  const at = new Date(iso);
  return Number.isNaN(at.getTime()) ? 'n/a' : at.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

/** "Trend · signal · stop $180.00 · target $200.00 · expires 3:45 PM" */
export function tradeDetails(trade: TradeApproval): string {
  const parts = [trade.strategy, trade.reason ?? 'signal'];
  if (stated(trade.stop)) parts.push(`stop $${toFixedPoint(trade.stop, 2)}`);
  if (stated(trade.target)) parts.push(`target $${toFixedPoint(trade.target, 2)}`);
  parts.push(`expires ${expiresAt(trade.expires_at)}`);
  return parts.join(' · ');
}

/** The ok notice after a decision; the quantity is written plainly here, without grouping. */
export function decisionMessage(decision: 'approve' | 'reject', trade: TradeApproval, result?: string): string {
  if (decision === 'reject') return `Skipped: ${trade.side} ${trade.symbol}.`;
  return `${isBuy(trade) ? 'Bought' : 'Sold'} ${String(trade.qty)} ${trade.symbol}: ${result || 'sent'}.`;
}

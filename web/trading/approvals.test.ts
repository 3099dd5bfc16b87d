import { describe, expect, it } from 'vitest';
import type { TradeApproval } from '../../contract';
import { decisionMessage, tradeDetails, tradeHeadline, tradePrice } from './approvals';

const trade = (changes: Partial<TradeApproval> = {}): TradeApproval => ({
  id: 'a1',
  side: 'buy',
  qty: 1200,
  symbol: 'AAPL',
  price: 187.5,
  stop: 180,
  target: 205.25,
  strategy: 'Trend follower',
  reason: 'breakout',
  expires_at: '2026-03-04T15:45:00Z',
  ...changes,
});

describe('a proposed trade in words', () => {
  it.each([
    ['a buy with a price', {}, 'Buy 1,200 AAPL', ' at about $187.50 ($225,000)'],
    ['a sell', { side: 'sell' }, 'Sell 1,200 AAPL', ' at about $187.50 ($225,000)'],
    ['any side word but "buy"', { side: 'short' }, 'Sell 1,200 AAPL', ' at about $187.50 ($225,000)'],
    ['no price', { price: undefined }, 'Buy 1,200 AAPL', ''],
    ['a null price', { price: null }, 'Buy 1,200 AAPL', ''],
    ['a zero price', { price: 0 }, 'Buy 1,200 AAPL', ''],
    ['a value with cents', { qty: 3, price: 10.335 }, 'Buy 3 AAPL', ' at about $10.34 ($31)'],
  ])('%s', (_case, changes, headline, price) => {
    expect(tradeHeadline(trade(changes))).toBe(headline);
    expect(tradePrice(trade(changes))).toBe(price);
  });

  it.each([
    [1200, 'Buy 1,200 AAPL'],
    [1, 'Buy 1 AAPL'],
    [0.4, 'Buy 0.4 AAPL'],
    [2.5, 'Buy 2.5 AAPL'],
    [0.123456, 'Buy 0.123456 AAPL'],
    [1234567.25, 'Buy 1,234,567.25 AAPL'],
    [1e21, 'Buy 1,000,000,000,000,000,000,000 AAPL'],
  ])('a quantity of %s reads %j, keeping its fraction', (qty, headline) => {
    expect(tradeHeadline(trade({ qty }))).toBe(headline);
  });

  it.each([
    ['everything', {}, 'Trend follower · breakout · stop $180.00 · target $205.25 · expires 3:45 PM'],
    ['no reason', { reason: undefined }, 'Trend follower · signal · stop $180.00 · target $205.25 · expires 3:45 PM'],
    ['a null reason', { reason: null }, 'Trend follower · signal · stop $180.00 · target $205.25 · expires 3:45 PM'],
    ['no stop, zero target', { stop: undefined, target: 0 }, 'Trend follower · breakout · expires 3:45 PM'],
    ['a null stop', { stop: null }, 'Trend follower · breakout · target $205.25 · expires 3:45 PM'],
    ['an unreadable expiry', { expires_at: 'later' }, 'Trend follower · breakout · stop $180.00 · target $205.25 · expires n/a'],
  ])('the details with %s', (_case, changes, details) => {
    expect(tradeDetails(trade(changes))).toBe(details);
  });
});

describe('the message after a decision', () => {
  it.each([
    ['approve', { qty: 10 }, undefined, 'Bought 10 AAPL: sent.'],
    ['approve', { qty: 1500 }, 'filled at $187.40', 'Bought 1500 AAPL: filled at $187.40.'],
    ['approve', { side: 'sell', qty: 5 }, '', 'Sold 5 AAPL: sent.'],
    ['reject', {}, undefined, 'Skipped: buy AAPL.'],
    ['reject', { side: 'SELL' }, undefined, 'Skipped: SELL AAPL.'],
  ] as const)('%s of %j with the result %j reads %j', (decision, changes, result, text) => {
    expect(decisionMessage(decision, trade(changes), result)).toBe(text);
  });
});

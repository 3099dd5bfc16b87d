import { describe, expect, it } from 'vitest';
import {
  accountTypeLabel,
  capsLine,
  catalogStatus,
  coolingOffEnd,
  credentialFieldsOf,
  initialProvider,
  phraseMatches,
  shownConnections,
} from './brokers';
import { brokerConnection } from '../testing/records';

describe('account type labels', () => {
  it.each([
    ['x', 'x'],
    ['x_foo', 'x_foo'],
    ['x_live_y', 'Real account, the bot may trade'],
    ['alpaca_paper', 'Practice account (fake money)'],
    ['tradier_sandbox', 'Practice account (fake money)'],
    ['public_readonly', 'Real account, view only'],
    ['paper', 'paper'],
    ['x_', 'x_'],
    ['x_constructor', 'x_constructor'],
    ['_live', 'Real account, the bot may trade'],
  ])('%j reads %j', (provider, label) => {
    expect(accountTypeLabel(provider)).toBe(label);
  });
});

describe('credential fields', () => {
  it.each([
    ['alpaca', ['key_id', 'secret'], [false, true]],
    ['tradier', ['token', 'account_id'], [true, false]],
    ['public', ['secret'], [true]],
    ['tastytrade', ['client_secret', 'refresh_token'], [true, true]],
    ['robin', [], []],
    ['constructor', [], []],
    ['__proto__', [], []],
  ])('%s asks for %j', (id, keys, secret) => {
    const fields = credentialFieldsOf(id);
    expect(fields.map((f) => f.key)).toEqual(keys);
    expect(fields.map((f) => f.secret)).toEqual(secret);
  });
});

const conn = brokerConnection;

describe('which connections the page lists', () => {
  it('keeps active broker accounts in their order, never the practice account or inactive ones', () => {
    const list = [
      conn({ id: 1 }),
      conn({ id: 2, provider: 'paper' }),
      conn({ id: 3, status: 'disconnected' }),
      conn({ id: 4, provider: 'public_readonly' }),
      conn({ id: 5, status: 'Active' }),
    ];
    expect(shownConnections(list).map((c) => c.id)).toEqual([1, 4]);
  });
});

describe('the account type chosen when the connect dialog opens', () => {
  it.each([
    [['alpaca_paper', 'alpaca_live'], false, 'alpaca_paper'],
    [['alpaca_live', 'alpaca_paper'], false, 'alpaca_paper'],
    [['alpaca_live', 'alpaca_paper'], true, 'alpaca_live'],
    [['alpaca_live'], false, ''],
    [[], true, ''],
    [undefined, true, ''],
  ])('%j with real money %s: %j', (providers, live, chosen) => {
    expect(initialProvider(providers, live)).toBe(chosen);
  });
});

describe('catalogue status chips', () => {
  it.each([
    ['supported', 'supported', 'chip ok'],
    ['planned', 'planned', 'chip'],
    ['not_in_scope', 'out of scope', 'chip'],
    ['rumoured', 'not possible', 'chip'],
    ['', 'not possible', 'chip'],
  ])('%j shows %j', (status, text, className) => {
    expect(catalogStatus(status)).toEqual({ text, className });
  });
});

describe('the confirmation phrase', () => {
  it.each([
    ['AUTHORIZE My Alpaca', true],
    ['  AUTHORIZE My Alpaca \t', true],
    ['authorize My Alpaca', false],
    ['AUTHORIZE my alpaca', false],
    ['AUTHORIZE  My Alpaca', false],
    ['AUTHORIZE My Alpaca.', false],
    ['', false],
  ])('%j matches: %s', (typed, matches) => {
    expect(phraseMatches(typed, 'My Alpaca')).toBe(matches);
  });

  it('a label stored with a trailing blank can still be typed', () => {
    expect(phraseMatches('AUTHORIZE Spare', 'Spare ')).toBe(true);
  });
});

describe('the caps line', () => {
  it.each([
    [1000, 5000, 'Caps: up to $1,000.00 per order and $5,000.00 per day.'],
    [null, 5000, 'Caps: up to $0.00 per order and $5,000.00 per day.'],
    [null, null, 'Caps: up to $0.00 per order and $0.00 per day.'],
    [undefined, undefined, 'Caps: up to $0.00 per order and $0.00 per day.'],
    [0, 0, 'Caps: up to $0.00 per order and $0.00 per day.'],
    [2500.5, 1234567.891, 'Caps: up to $2,500.50 per order and $1,234,567.89 per day.'],
  ])('%s and %s read %j', (perOrder, perDay, line) => {
    expect(capsLine({ max_order_value: perOrder, daily_notional_cap: perDay })).toBe(line);
  });
});

describe('the end of the cooling-off', () => {
  const now = new Date('2026-03-04T15:00:00Z');
  it.each([
    ['2026-03-04T21:07:00Z', '09:07 PM'],
    ['2026-03-05T15:00:00Z', 'Mar 5 03:00 PM'],
    ['2027-03-04T15:00:00Z', 'Mar 4, 2027 03:00 PM'],
    [null, 'n/a'],
    ['soon', 'n/a'],
  ])('%j shows %j', (iso, text) => {
    expect(coolingOffEnd(iso, now)).toBe(text);
  });
});

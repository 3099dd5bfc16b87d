import { describe, expect, it } from 'vitest';
import type { RunOnceItem, StrategyKindList } from '../../contract';
import { INITIAL_FORM, createRequest, overrideQuestion, preselectedAccount, runOnceText, splitSymbols, tradableAccounts } from './strategies';
import { tradableConnection } from '../testing/records';

const conn = tradableConnection;

const KINDS: StrategyKindList = {
  warning: 'Careful.',
  kinds: {
    morlesk_core: { title: 'Morlesk Core', daily: true, description: 'd' },
    intraday_momentum: { title: 'Intraday momentum (legacy)', daily: false, description: 'i' },
  },
};

describe('the stocks field', () => {
  it.each([
    ['AAPL, MSFT', ['AAPL', 'MSFT']],
    ['AAPL,,MSFT', ['AAPL', 'MSFT']],
    ['AAPL   MSFT', ['AAPL', 'MSFT']],
    [' AAPL ,  msft,\tNVDA ', ['AAPL', 'msft', 'NVDA']],
    ['aapl aapl', ['aapl', 'aapl']],
    [' , ,, ', []],
  ])('%j is sent as %j', (typed, sent) => {
    expect(splitSymbols(typed)).toEqual(sent);
  });
});

describe('the accounts a strategy may trade through', () => {
  it('keeps active tradable broker accounts in order, never the service practice account', () => {
    const list = [
      conn('a'),
      conn('paper', { provider: 'paper' }),
      conn('view', { provider: 'public_readonly', real_money: true, can_trade: false }),
      conn('gone', { status: 'disconnected' }),
      conn('b', { provider: 'alpaca_live', real_money: true }),
    ];
    expect(tradableAccounts(list).map((c) => c.id)).toEqual(['a', 'b']);
  });

  it.each([
    [[conn('a'), conn('b', { real_money: true })], 'b'],
    [[conn('a'), conn('b')], 'a'],
    [[], ''],
  ])('preselects the first real-money account, else the first', (accounts, chosen) => {
    expect(preselectedAccount(accounts)).toBe(chosen);
  });
});

describe('the create request', () => {
  const accounts = [conn('a'), conn('7')];

  it('sends the chosen account with its own id and names an unnamed strategy after its kind', () => {
    expect(createRequest({ ...INITIAL_FORM, account: '7', name: '   ' }, KINDS, accounts)).toEqual({
      name: 'Morlesk Core',
      kind: 'morlesk_core',
      symbols: ['AAPL', 'MSFT', 'NVDA', 'JPM', 'COST'],
      params: { risk_per_trade_pct: 1, park_idle: 1, market_filter: 0 },
      allocation_pct: 20,
      connection_id: '7',
      approval: 'ask',
    });
  });

  it.each([
    ['a legacy kind', KINDS, 'intraday_momentum'],
    ['any kind before the kinds have loaded', null, 'morlesk_core'],
  ])('sends empty params for %s whatever the bet size and boxes show', (_case, kinds, kind) => {
    const request = createRequest({ ...INITIAL_FORM, kind, bet: '3', marketFilter: true, account: 'a' }, kinds, accounts);
    expect(request.params).toEqual({});
  });

  it('leaves the name out when it is empty and the kinds are unknown', () => {
    expect(createRequest({ ...INITIAL_FORM, account: 'a' }, null, accounts)).not.toHaveProperty('name');
  });
});

describe('texts', () => {
  it.each<[string, RunOnceItem[], string]>([
    ['no results', [], 'Evaluated. No new orders.'],
    ['an order with a reason', [{ symbol: 'AAPL', action: 'enter', state: 'filled', reason: 'trend' }], 'AAPL: enter (filled, trend)'],
    ['an order without a reason', [{ symbol: 'AAPL', action: 'exit', state: 'filled' }], 'AAPL: exit (filled)'],
    ['a skip beside its note and error', [{ skipped: 'global_trading_halt', note: 'n', error: 'e' }], 'skipped: global trading halt'],
    ['a note beside an error', [{ note: 'Already evaluated.', error: 'e' }], 'Already evaluated.'],
    ['an error alone', [{ error: 'No data for XYZ' }], 'No data for XYZ'],
    ['missing symbol, action and state', [{ reason: 'r' }], 'n/a: n/a (n/a, r)'],
    ['several, in order', [{ note: 'one' }, { skipped: 'kill_switch' }], 'one · skipped: kill switch'],
  ])('an evaluation with %s reads %j', (_case, results, text) => {
    expect(runOnceText(results)).toBe(text);
  });

  it('the override question lists each failing check on its own line', () => {
    expect(overrideQuestion(['A', 'B']).split('\n')).toEqual([
      "This strategy hasn't earned real money yet. It is still failing:",
      '',
      '- A',
      '- B',
      '',
      'If you start it anyway it will place REAL orders with REAL money through your broker. Losses are possible and nothing here guarantees a profit. Your risk limits and the kill switch still apply.',
      '',
      'Start it with real money anyway?',
    ]);
  });
});

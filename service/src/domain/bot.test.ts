import { describe, expect, it } from 'vitest';
import type { ApprovalMode } from '../../../contract';
import { createState } from '../state';
import { approvalsOf, connectionsOf } from '../state/brokers';
import { fillsOf, recordFill } from '../state/portfolio';
import { decisionsOf, strategiesOf, type StoredStrategy } from '../state/strategies';
import { Store } from '../store';
import { accountFigures, blankConnection, PRACTICE, seedPracticeConnection } from './accounts';
import { accountSettings } from './accountSettings';
import { evaluate, type Service } from './bot';
import { marketDay, weekdaysFrom } from './calendar';
import { seriesOf } from './market';
import { newsSignal } from './news';
import { DAILY_DEFAULTS, strategyRule, withDefaults } from './strategies';

const WEDNESDAY = Date.parse('2026-03-04T15:00:00Z');
const CANDIDATES = 'AAPL MSFT NVDA JPM COST AMZN GOOGL META XOM KO V UNH PEP WMT HD MA LLY AVGO ORCL CRM'.split(' ');

function world(nowMs = WEDNESDAY): { service: Service; userId: string } {
  const state = createState();
  const store = new Store(state, { accessSeconds: 900, refreshSeconds: 3600, stepUpSeconds: 300 }, () => nowMs);
  const userId = store.addUser('ann@example.com', 'hash', true).id;
  seedPracticeConnection(state, userId, nowMs);
  return { service: { state, store, now: () => nowMs }, userId };
}

function running(service: Service, userId: string, kind: string, symbols: string[], approval: ApprovalMode = 'auto'): StoredStrategy {
  const s: StoredStrategy = {
    id: `stg-${strategiesOf(service.state.strategies, userId).length + 1}`,
    name: 'Test',
    kind,
    status: 'active',
    version: 1,
    approval,
    symbols,
    allocation_pct: 50,
    connection_id: null,
    params: { ...DAILY_DEFAULTS },
    last_backtest: null,
    created: 0,
    activated: 0,
    unproven: false,
    evaluated_day: null,
  };
  strategiesOf(service.state.strategies, userId).push(s);
  return s;
}

/** Stocks that six-month momentum would buy today, by whether the news check blocks their buys. */
function momentumBuys(blocked: boolean): string[] {
  const rule = strategyRule('ts_momentum')!;
  return CANDIDATES.filter((symbol) => {
    const s = seriesOf(symbol, WEDNESDAY);
    return rule.enter(s, s.length - 1, withDefaults(rule, {})) && newsSignal(symbol, WEDNESDAY).blocks_buys === blocked;
  });
}

describe('the risk engine', () => {
  it('refuses a buy the news check blocks: nothing is proposed or bought, and the log says why', () => {
    const [symbol] = momentumBuys(true);
    const { service, userId } = world();
    const s = running(service, userId, 'ts_momentum', [symbol!], 'ask');
    const [entry] = evaluate(service, userId, s, null);
    expect(entry).toMatchObject({ action: 'enter', risk: { approved: false, reasons: ['news_event_risk'] } });
    expect(entry?.order_state).toBeUndefined();
    expect(approvalsOf(service.state.brokers, userId)).toEqual([]);
  });

  it.each<[string, (r: ReturnType<typeof accountSettings>['risk']) => void, string]>([
    ['the kill switch', (r) => void (r.kill_switch = true), 'kill_switch_engaged'],
    ['a list of approved stocks without it', (r) => void (r.approved_symbols = ['ZZZQ']), 'symbol_not_approved'],
    ['no room for another position', (r) => void (r.max_open_positions = 0), 'max_open_positions'],
    ['a trading window that has closed', (r) => void (r.window_end = '09:50'), 'outside_trading_window'],
  ])('refuses a buy under %s', (_case, limit, reason) => {
    const [symbol] = momentumBuys(false);
    const { service, userId } = world();
    limit(accountSettings(service.store, userId).risk);
    const s = running(service, userId, 'ts_momentum', [symbol!]);
    expect(evaluate(service, userId, s, null)[0]?.risk).toEqual({ approved: false, reasons: [reason] });
    expect(fillsOf(service.state.portfolio, userId)).toEqual([]);
  });

  it('lets a buy through within the limits: an automatic strategy fills it at the close, sized within its share of the account', () => {
    const symbols = momentumBuys(false);
    const { service, userId } = world();
    const s = running(service, userId, 'ts_momentum', symbols);
    const entries = evaluate(service, userId, s, null);
    const fills = fillsOf(service.state.portfolio, userId);
    expect(fills.map((f) => f.symbol)).toEqual(entries.filter((e) => e.order_state === 'filled').map((e) => e.symbol));
    expect(fills.length).toBeGreaterThan(0);
    const limits = accountSettings(service.store, userId).risk;
    for (const f of fills) {
      const series = seriesOf(f.symbol, WEDNESDAY);
      expect(f).toMatchObject({ account: PRACTICE, side: 'buy', price: series.closes.at(-1), day: '2026-03-04', strategy_id: s.id });
      expect(f.qty * f.price).toBeLessThanOrEqual(Math.min(limits.max_order_value, (100_000 * 0.5) / symbols.length));
      expect(f.stop).toBeCloseTo(f.price - strategyRule('ts_momentum')!.stopAtr * series.atr(14).at(-1)!, 2);
    }
    expect(accountFigures(service.state, userId, PRACTICE, WEDNESDAY).positions.map((p) => p.symbol)).toEqual(fills.map((f) => f.symbol));
  });
  it.each([0.5, 2])("sizes a buy so its stop would cost the strategy's bet size, %s%% of the account", (bet) => {
    const [symbol] = momentumBuys(false);
    const { service, userId } = world();
    Object.assign(accountSettings(service.store, userId).risk, { max_order_value: 1e6, max_exposure_pct: 100 });
    Object.assign(seedPracticeConnection(service.state, userId, WEDNESDAY), { max_order_value: 1e6, daily_notional_cap: 1e7 });
    const s = running(service, userId, 'ts_momentum', [symbol!]);
    s.allocation_pct = 100;
    s.params.risk_per_trade_pct = bet;
    const [entry] = evaluate(service, userId, s, null);
    const { qty, price, stop } = entry!.proposal as { qty: number; price: number; stop: number };
    expect(qty * (price - stop)).toBeLessThanOrEqual((100_000 * bet) / 100);
    expect((qty + 1) * (price - stop)).toBeGreaterThan((100_000 * bet) / 100);
  });
});

describe('what is held', () => {
  /** A holding bought the day before, with a stop at `stop`. */
  function holding(stop: number | null, approval: ApprovalMode) {
    const [symbol] = momentumBuys(false);
    const { service, userId } = world();
    const s = running(service, userId, 'ts_momentum', [symbol!], approval);
    const yesterday = weekdaysFrom(marketDay(WEDNESDAY), -1);
    recordFill(service.state.portfolio, userId, { account: PRACTICE, strategy_id: s.id, strategy: s.name, kind: s.kind, symbol: symbol!, side: 'buy', qty: 5, price: 100, day: yesterday, ts: '', stop, order_id: 'o-1' });
    return { service, userId, s, symbol: symbol!, bar: seriesOf(symbol!, WEDNESDAY).bars.at(-1)! };
  }

  it('is sold by its stop on its own, even for a strategy that asks first', () => {
    const { service, userId, s, symbol, bar } = holding(1e6, 'ask');
    const [entry] = evaluate(service, userId, s, null);
    expect(entry).toMatchObject({ action: 'exit', order_state: 'filled', proposal: { side: 'sell', qty: 5, price: bar.o } });
    expect(approvalsOf(service.state.brokers, userId)).toEqual([]);
    expect(fillsOf(service.state.portfolio, userId).at(-1)).toMatchObject({ symbol, side: 'sell', qty: 5, price: bar.o });
  });

  it('is not sold through a broker account the bot may no longer trade on, not even by its stop', () => {
    const { service, userId, s } = holding(1e6, 'auto');
    const conn = { ...blankConnection(service.state.brokers, WEDNESDAY), label: 'Paper', provider: 'alpaca_paper', trade_enabled: false };
    connectionsOf(service.state.brokers, userId).push(conn);
    s.connection_id = conn.id;
    for (const f of fillsOf(service.state.portfolio, userId)) f.account = conn.id;
    expect(evaluate(service, userId, s, null)[0]).toMatchObject({ action: 'exit', risk: { approved: false, reasons: ['trading_not_authorized'] } });
    expect(fillsOf(service.state.portfolio, userId)).toHaveLength(1);
  });

  it('stays while its rule holds, and is not bought again', () => {
    const { service, userId, s } = holding(null, 'ask');
    expect(evaluate(service, userId, s, null)[0]).toMatchObject({ action: 'hold', proposal: {} });
    expect(fillsOf(service.state.portfolio, userId)).toHaveLength(1);
  });

  it('a replayed day shows how it would decide and places nothing', () => {
    const symbols = momentumBuys(false);
    const { service, userId } = world();
    const s = running(service, userId, 'ts_momentum', symbols, 'ask');
    const entries = evaluate(service, userId, s, '2026-03-04', new Map());
    expect(entries.some((e) => e.action === 'enter' && e.risk.approved === true)).toBe(true);
    expect(entries.every((e) => e.mode === 'replay' && e.order_state === undefined)).toBe(true);
    expect(fillsOf(service.state.portfolio, userId)).toEqual([]);
    expect(approvalsOf(service.state.brokers, userId)).toEqual([]);
    expect(decisionsOf(service.state.strategies, userId)).toHaveLength(entries.length);
  });
});

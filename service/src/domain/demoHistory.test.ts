import { describe, expect, it } from 'vitest';
import { createState, type ServiceState } from '../state';
import { approvalsOf } from '../state/brokers';
import { fillsOf } from '../state/portfolio';
import { decisionsOf, strategiesOf } from '../state/strategies';
import { Store } from '../store';
import { wallet } from './accounts';
import { seedDemoHistory } from './demoHistory';
import { performanceReport } from './results';

const WEDNESDAY = Date.parse('2026-03-04T15:00:00Z');
const sum = (xs: number[]) => xs.reduce((a, b) => a + b, 0);

function demo(nowMs = WEDNESDAY): { state: ServiceState; userId: string } {
  const state = createState();
  const store = new Store(state, { accessSeconds: 900, refreshSeconds: 3600, stepUpSeconds: 300 }, () => nowMs);
  const userId = store.addUser('demo@morlesk.test', 'hash', true).id;
  seedDemoHistory({ state, store, now: () => nowMs }, userId);
  return { state, userId };
}

describe("the demo account's history", () => {
  const { state, userId } = demo();
  const log = decisionsOf(state.strategies, userId);
  const strategies = strategiesOf(state.strategies, userId);

  it('runs only strategies that passed their backtest gate, one trading on its own and one asking first', () => {
    expect(strategies.map((s) => [s.approval, s.status, s.last_backtest?.gate.passed])).toEqual([
      ['auto', 'active', true],
      ['ask', 'active', true],
    ]);
  });

  it('holds only what the log says filled: every fill is a filled order of the log', () => {
    const fills = fillsOf(state.portfolio, userId);
    expect(fills.length).toBeGreaterThan(0);
    const filled = log.filter((d) => d.order_state === 'filled');
    expect(fills.map((f) => f.order_id).sort()).toEqual(filled.map((d) => String(d.order_id)).sort());
    for (const f of fills) {
      const d = filled.find((x) => x.order_id === f.order_id)!;
      expect([d.symbol, d.proposal.side, d.proposal.qty, d.ts.slice(0, 10)]).toEqual([f.symbol, f.side, f.qty, f.day]);
    }
  });

  it('waits for the person on what the ask-first strategy found today', () => {
    const waiting = approvalsOf(state.brokers, userId);
    expect(waiting.length).toBeGreaterThan(0);
    expect(waiting.map((a) => a.decision_id).sort()).toEqual(log.filter((d) => d.order_state === 'awaiting_approval').map((d) => String(d.id)).sort());
    expect(new Set(waiting.map((a) => a.strategy_id))).toEqual(new Set([strategies[1]!.id]));
  });

  it('trades through a broker practice account, and adds up in the wallet and Results', () => {
    const { accounts } = wallet(state, userId, WEDNESDAY);
    expect(accounts.map((a) => [a.provider, a.label])).toEqual([['paper', 'Practice account'], ['alpaca_paper', 'Practice at Alpaca']]);
    expect(new Set(fillsOf(state.portfolio, userId).map((f) => f.account))).toEqual(new Set([accounts[1]!.id]));
    const report = performanceReport(state, userId, WEDNESDAY);
    expect(report.equity_curve.at(-1)?.equity).toBeCloseTo(sum(accounts.map((a) => a.equity ?? 0)), 2);
    expect(report.overall.trades).toBe(report.by_strategy.reduce((n, s) => n + s.trades, 0));
    expect(report.equity_curve.length).toBeGreaterThan(20);
  });

  it('is the same history every time it is made on the same day', () => {
    const again = demo();
    expect(fillsOf(again.state.portfolio, again.userId)).toEqual(fillsOf(state.portfolio, userId));
    expect(decisionsOf(again.state.strategies, again.userId)).toEqual(log);
  });
});

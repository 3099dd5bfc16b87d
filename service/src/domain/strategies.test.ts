import { describe, expect, it } from 'vitest';
import { createState } from '../state';
import type { StoredStrategy } from '../state/strategies';
import { Store } from '../store';
import { stockAnalysis } from './analysis';
import { botBacktest } from './backtest';
import { evaluate } from './bot';
import { backtest } from './lab';
import { DAILY_STRATEGIES, STRATEGIES, strategyKinds } from './strategies';

const WEDNESDAY = Date.parse('2026-03-04T15:00:00Z');
const STOCKS = ['AAPL', 'MSFT', 'NVDA', 'JPM', 'COST', 'KO', 'HD', 'MA'];

describe('the registry of strategies', () => {
  it('offers each family once: the daily ones to the lab, all of them as kinds, the flagship first', () => {
    expect(new Set(STRATEGIES.map((r) => r.key)).size).toBe(STRATEGIES.length);
    expect(Object.keys(strategyKinds())).toEqual(STRATEGIES.map((r) => r.key));
    expect(DAILY_STRATEGIES.map((r) => r.key)).toEqual(['morlesk_core', 'trend_ema', 'donchian_breakout', 'ts_momentum', 'rsi_reversion', 'macd_trend', 'bollinger_reversion']);
    for (const rule of STRATEGIES) {
      for (const p of Object.values(rule.params)) expect(p.min <= p.default && p.default <= p.max, rule.key).toBe(true);
    }
  });

  it.each(DAILY_STRATEGIES.map((r) => r.key))("%s: the bot's backtest and the lab's are one engine", (kind) => {
    const bot = botBacktest({ kind, symbols: ['AAPL', 'MSFT', 'JPM'], params: { risk_per_trade_pct: 1, park_idle: 0, market_filter: 0 } }, WEDNESDAY);
    const lab = backtest({ strategy: kind, symbols: ['AAPL', 'MSFT', 'JPM'], range: '1y', initial_capital: 100_000, cost_bps: 1, slippage_bps: 5, risk_per_trade_pct: 1, params: {} }, WEDNESDAY);
    expect(bot.summary.trades).toBe(lab.metrics.trades);
    expect(bot.summary.total_return).toBeCloseTo(lab.metrics.total_return, 4);
    expect(bot.summary.window).toBe(`Out of sample ${lab.window.start} to ${lab.window.end}`);
  });

  it.each(DAILY_STRATEGIES.map((r) => r.key))("%s: the bot buys today where Check a stock says its entry signal is on", (kind) => {
    const state = createState();
    const store = new Store(state, { accessSeconds: 900, refreshSeconds: 3600, stepUpSeconds: 300 }, () => WEDNESDAY);
    const userId = store.addUser('ann@example.com', 'hash', true).id;
    const s = { id: 'stg-1', name: 'Test', kind, status: 'active', version: 1, approval: 'ask', symbols: STOCKS, allocation_pct: 20, connection_id: null, params: {} } as unknown as StoredStrategy;
    // A replayed day: the rule's verdict without the risk engine's limits on placing it.
    const decided = evaluate({ state, store, now: () => WEDNESDAY }, userId, s, '2026-03-04', new Map());
    for (const entry of decided) {
      const analysis = stockAnalysis(entry.symbol, WEDNESDAY);
      if (!analysis.ok) throw new Error(analysis.note);
      const signal = analysis.strategies.find((x) => x.key === kind);
      expect(entry.action === 'enter', entry.symbol).toBe(signal?.entry_today);
      if (kind === 'morlesk_core') expect(entry.inputs.reasoning).toEqual(analysis.core);
    }
  });
});

import { describe, expect, it } from 'vitest';
import { backtestMetrics, runEngine, type EngineOptions, type Signals } from './backtest';
import type { Bar } from './market';

const bar = (t: string, o: number, h: number, l: number, c: number): Bar => ({ t, o, h, l, c, v: 1000 });

/** Five days of one stock; the rule buys at the close of the first. */
function oneTrade(days: Bar[], options: Partial<EngineOptions> = {}) {
  const enter = days.map((_, i) => i === 0);
  const signals: Record<string, Signals> = { ABC: { enter, exit: days.map(() => false) } };
  return runEngine({ ABC: days }, signals, { ABC: days.map(() => 2) }, {
    capital: 10000,
    costBps: 0,
    slippageBps: 0,
    riskPct: 1,
    stopAtr: 2,
    targetAtr: null,
    trailing: false,
    maxHold: 100,
    start: 0,
    end: days.length,
    ...options,
  });
}

describe('the backtester', () => {
  const days = (...bars: [number, number, number, number][]) => bars.map(([o, h, l, c], i) => bar(`2026-01-0${i + 1}`, o, h, l, c));

  it.each([
    // Stop 4 below a fill at 100: the third day trades through 96.
    ['a stop hit inside the day fills at the stop', days([100, 100, 100, 100], [100, 101, 99, 100], [99, 99, 95, 96], [96, 97, 95, 96]), {}, { reason: 'stop', exit_px: 96, exit_t: '2026-01-03' }],
    ['a gap below the stop fills at the open', days([100, 100, 100, 100], [100, 101, 99, 100], [90, 91, 89, 90], [90, 91, 89, 90]), {}, { reason: 'stop', exit_px: 90 }],
    ['a target fills at the target', days([100, 100, 100, 100], [100, 101, 99, 100], [101, 105, 100, 104], [104, 105, 103, 104]), { targetAtr: 2 }, { reason: 'target', exit_px: 104 }],
    ['the holding limit sells at the next open', days([100, 100, 100, 100], [100, 101, 99, 100], [100, 101, 99, 100], [102, 103, 101, 102]), { maxHold: 2 }, { reason: 'time', exit_px: 102, exit_t: '2026-01-04' }],
  ])('%s', (_name, bars, options, expected) => {
    const run = oneTrade(bars, options);
    expect(run.trades).toHaveLength(1);
    expect(run.trades[0]).toMatchObject({ symbol: 'ABC', entry_t: '2026-01-02', entry_px: 100, ...expected });
  });

  it('sizes so a stop costs the risk share, and charges fees and slippage on both sides', () => {
    const bars = days([100, 100, 100, 100], [100, 101, 99, 100], [99, 99, 95, 96], [96, 97, 95, 96]);
    const free = oneTrade(bars).trades[0]!;
    // 1% of 10,000 at risk over a 4-dollar stop: 25 shares.
    expect(free.qty).toBe(25);
    expect(free.pnl).toBe(-100);
    const dear = oneTrade(bars, { costBps: 10, slippageBps: 10 });
    const t = dear.trades[0]!;
    expect(t.entry_px).toBeCloseTo(100.1, 6);
    // The stop sits 4 below the slipped fill, and the sale slips too.
    const exit = (100.1 - 4) * 0.999;
    expect(t.exit_px).toBeCloseTo(exit, 2);
    expect(t.pnl).toBeCloseTo(t.qty * (exit - 100.1) - t.qty * (100.1 + exit) * 0.001, 1);
    expect(dear.equity.at(-1)!).toBeCloseTo(10000 + t.pnl, 1);
    expect(dear.costs).toBeGreaterThan(0);
  });

  it('metrics: no losing trade gives no profit factor, and exits are counted by reason', () => {
    const trade = { symbol: 'A', entry_t: 'x', exit_t: 'y', qty: 1, entry_px: 1, exit_px: 2, pnl: 1, ret: 1, reason: 'target', bars: 3 };
    const m = backtestMetrics({ equity: [100, 101, 102], trades: [trade, { ...trade, reason: 'signal' }, { ...trade, pnl: 0, ret: 0 }], exposurePct: 50, trials: 1 });
    expect(m.profit_factor).toBeNull();
    expect(m.exits).toEqual({ target: 2, signal: 1 });
    expect(m.win_rate).toBeCloseTo(2 / 3, 4);
    expect(m.benchmark).toBeUndefined();
    expect(m.edge_verdict.level).toBe('none');
  });
});

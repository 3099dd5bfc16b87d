// What the stand-in's strategies see and decide, on the made-up bars of synthetic.ts: one daily
// signal per stock, an out-of-sample backtest with its safety gate, and the layered reasoning of
// the flagship strategy. Everything here is a pure function of its inputs.
import type { BacktestGate, BacktestSummary, CoreReasoning, StrategyKind } from '../../contract';
import { mean } from './stats';
import { dailyBars, type Bar } from './synthetic';

export const STRATEGY_KINDS: Readonly<Record<string, StrategyKind>> = {
  morlesk_core: {
    title: 'Morlesk Core',
    daily: true,
    description: 'Buys a stock only when its long trend, recent momentum, timing and volatility all agree; sells when it closes under its 50-day average.',
  },
  trend_ema: { title: 'EMA crossover', daily: true, description: 'Holds a stock while its 20-day average is above its 50-day average.' },
  donchian_breakout: { title: 'Donchian breakout', daily: true, description: 'Buys a close above the 55-day high and sells a close under the 20-day low.' },
  ts_momentum: { title: 'Time-series momentum', daily: true, description: 'Holds a stock while its return over the last six months is positive.' },
  rsi_reversion: { title: 'RSI mean reversion', daily: true, description: 'Buys a sharp dip (14-day RSI under 30) in a stock above its 200-day average and sells the bounce.' },
  macd_trend: { title: 'MACD trend', daily: true, description: 'Holds a stock while its MACD line is above its signal line.' },
  bollinger_reversion: { title: 'Bollinger reversion', daily: true, description: 'Buys a close under the lower Bollinger band and sells at the middle band.' },
  intraday_momentum: { title: 'Intraday momentum (legacy)', daily: false, description: 'The older intraday family: follows the first hour\'s move. Kept for existing strategies.' },
  sector_rotation: { title: 'Sector rotation (legacy)', daily: false, description: 'The older monthly rotation into the strongest sector funds. Kept for existing strategies.' },
};

export const KINDS_WARNING =
  'Past results do not predict future ones. A strategy can lose money even after it passed every test; start small and keep your risk limits on.';

/** Bars of history every evaluation sees: enough for a 200-day average a year back. */
export const HISTORY_BARS = 520;
/** The out-of-sample window: the last year of bars, never used to pick the rules. */
export const TEST_BARS = 252;

const round2 = (x: number) => Math.round(x * 100) / 100;
const clamp = (x: number, lo = -1, hi = 1) => Math.max(lo, Math.min(hi, x));

function sma(closes: readonly number[], at: number, n: number): number {
  return mean(closes.slice(Math.max(0, at - n + 1), at + 1));
}

function ema(closes: readonly number[], at: number, n: number): number {
  const k = 2 / (n + 1);
  let value = closes[Math.max(0, at - 3 * n)] ?? 0;
  for (let i = Math.max(0, at - 3 * n) + 1; i <= at; i++) value = (closes[i] ?? value) * k + value * (1 - k);
  return value;
}

function rsi(closes: readonly number[], at: number, n = 14): number {
  let gain = 0;
  let loss = 0;
  for (let i = Math.max(1, at - n + 1); i <= at; i++) {
    const change = (closes[i] ?? 0) - (closes[i - 1] ?? 0);
    if (change > 0) gain += change;
    else loss -= change;
  }
  return loss === 0 ? 100 : 100 - 100 / (1 + gain / loss);
}

function annualVol(closes: readonly number[], at: number, n = 20): number {
  const returns: number[] = [];
  for (let i = Math.max(1, at - n + 1); i <= at; i++) returns.push((closes[i] ?? 0) / (closes[i - 1] ?? 1) - 1);
  const m = mean(returns);
  return Math.sqrt(mean(returns.map((r) => (r - m) ** 2)) * 252);
}

const high = (closes: readonly number[], at: number, n: number) => Math.max(...closes.slice(Math.max(0, at - n), at));
const low = (closes: readonly number[], at: number, n: number) => Math.min(...closes.slice(Math.max(0, at - n), at));

/** What a strategy saw on one bar, as the decision log records it. */
export interface Reading {
  close: number;
  sma_50: number;
  sma_200: number;
  rsi_14: number;
  return_20d_pct: number;
  volatility_pct: number;
}

export function readingAt(bars: readonly Bar[], at: number): Reading {
  const closes = bars.map((b) => b.c);
  return {
    close: closes[at] ?? 0,
    sma_50: round2(sma(closes, at, 50)),
    sma_200: round2(sma(closes, at, 200)),
    rsi_14: round2(rsi(closes, at)),
    return_20d_pct: round2(((closes[at] ?? 0) / (closes[Math.max(0, at - 20)] ?? 1) - 1) * 100),
    volatility_pct: round2(annualVol(closes, at) * 100),
  };
}

/** The flagship's layers and factors on one bar. */
export function coreReasoning(bars: readonly Bar[], at: number, holding: boolean): CoreReasoning {
  const r = readingAt(bars, at);
  const layers = [
    { layer: 'Long trend', passed: r.close > r.sma_200, detail: `close ${r.close.toFixed(2)} vs 200-day average ${r.sma_200.toFixed(2)}` },
    { layer: 'Momentum', passed: r.return_20d_pct > 0, detail: `${r.return_20d_pct >= 0 ? '+' : ''}${r.return_20d_pct.toFixed(1)}% over 20 trading days` },
    { layer: 'Timing', passed: r.rsi_14 >= 40 && r.rsi_14 <= 70, detail: `RSI(14) ${r.rsi_14.toFixed(1)}, wanted between 40 and 70` },
    { layer: 'Volatility', passed: r.volatility_pct < 45, detail: `${r.volatility_pct.toFixed(1)}% a year, wanted under 45%` },
  ];
  const factors = {
    trend: { value: round2(clamp((r.close / r.sma_200 - 1) * 5)), weight: 0.35 },
    momentum: { value: round2(clamp(r.return_20d_pct / 10)), weight: 0.3 },
    timing: { value: round2(clamp((r.rsi_14 - 50) / 50)), weight: 0.2 },
    calm: { value: round2(clamp((30 - r.volatility_pct) / 30)), weight: 0.15 },
  };
  return { layers, factors, entry: !holding && layers.every((l) => l.passed), exit: holding && r.close < r.sma_50 };
}

/** Whether a kind would hold the stock after the bar at `at`, given whether it held before. */
export function wantsToHold(kind: string, bars: readonly Bar[], at: number, holding: boolean): boolean {
  const closes = bars.map((b) => b.c);
  const close = closes[at] ?? 0;
  switch (kind) {
    case 'morlesk_core': {
      const core = coreReasoning(bars, at, holding);
      return holding ? !core.exit : core.entry;
    }
    case 'trend_ema':
      return ema(closes, at, 20) > ema(closes, at, 50);
    case 'donchian_breakout':
      return holding ? close >= low(closes, at, 20) : close > high(closes, at, 55);
    case 'ts_momentum':
      return close > (closes[Math.max(0, at - 126)] ?? close);
    case 'rsi_reversion':
      return holding ? rsi(closes, at) < 55 : rsi(closes, at) < 30 && close > sma(closes, at, 200);
    case 'macd_trend':
      return ema(closes, at, 12) - ema(closes, at, 26) > 0;
    case 'bollinger_reversion': {
      const mid = sma(closes, at, 20);
      const sd = Math.sqrt(mean(closes.slice(Math.max(0, at - 19), at + 1).map((c) => (c - mid) ** 2)));
      return holding ? close < mid : close < mid - 2 * sd;
    }
    default:
      // The legacy families: a plain 20-day breakout, held while above the 20-day average.
      return holding ? close >= sma(closes, at, 20) : close > high(closes, at, 20);
  }
}

/** The normal distribution function, for the probabilistic Sharpe ratio. */
function normalCdf(x: number): number {
  const t = 1 / (1 + 0.2316419 * Math.abs(x));
  const d = 0.3989423 * Math.exp((-x * x) / 2);
  const p = d * t * (0.3193815 + t * (-0.3565638 + t * (1.781478 + t * (-1.821256 + t * 1.330274))));
  return x > 0 ? 1 - p : p;
}

export interface BacktestInput {
  kind: string;
  symbols: readonly string[];
  /** Clock time (ms) of the last bar. */
  endMs: number;
}

export const GATE = { minTrades: 10, maxDrawdown: 0.25, minPsr: 0.6 } as const;

/**
 * Equal-weight daily simulation over the last year of bars: signals on a bar's close are
 * traded at the next close. The rules were not fitted to this window, so it is out of sample.
 */
export function runBacktest({ kind, symbols, endMs }: BacktestInput): { summary: BacktestSummary; gate: BacktestGate } {
  const series = symbols.map((s) => dailyBars(s.toUpperCase(), HISTORY_BARS, endMs));
  const first = HISTORY_BARS - TEST_BARS;
  const holding = series.map(() => false);
  let trades = 0;
  let equity = 1;
  let peak = 1;
  let maxDrawdown = 0;
  const daily: number[] = [];
  for (let at = first; at < HISTORY_BARS - 1; at++) {
    let day = 0;
    series.forEach((bars, i) => {
      const next = wantsToHold(kind, bars, at, holding[i] ?? false);
      if (next !== holding[i]) {
        holding[i] = next;
        if (next) trades += 1;
      }
      if (next) day += ((bars[at + 1]?.c ?? 0) / (bars[at]?.c ?? 1) - 1) / series.length;
    });
    daily.push(day);
    equity *= 1 + day;
    peak = Math.max(peak, equity);
    maxDrawdown = Math.max(maxDrawdown, 1 - equity / peak);
  }
  const m = mean(daily);
  const sd = Math.sqrt(mean(daily.map((r) => (r - m) ** 2)));
  const sharpe = sd > 0 ? (m / sd) * Math.sqrt(252) : null;
  const psr = sd > 0 ? normalCdf((m / sd) * Math.sqrt(daily.length - 1)) : 0.5;
  const hold = mean(series.map((bars) => (bars.at(-1)?.c ?? 0) / (bars[first]?.c ?? 1) - 1));

  const reasons: string[] = [];
  if (trades < GATE.minTrades) reasons.push(`Only ${trades} trades in the test year; at least ${GATE.minTrades} are needed to judge it.`);
  if (maxDrawdown > GATE.maxDrawdown) reasons.push(`It fell ${(maxDrawdown * 100).toFixed(1)}% from a peak; at most ${GATE.maxDrawdown * 100}% is allowed.`);
  if (psr < GATE.minPsr) reasons.push(`The chance that its true Sharpe ratio is above zero is ${(psr * 100).toFixed(0)}%; at least ${GATE.minPsr * 100}% is needed.`);

  const from = series[0]?.[first]?.t ?? '';
  const to = series[0]?.at(-1)?.t ?? '';
  return {
    summary: {
      window: `Out of sample ${from} to ${to}`,
      trades,
      total_return: equity - 1,
      max_drawdown: maxDrawdown,
      sharpe,
      psr,
      buy_and_hold_return: hold,
      caveat: 'Simulated on daily closes without fees or slippage; real fills will differ.',
    },
    gate: { passed: reasons.length === 0, reasons },
  };
}

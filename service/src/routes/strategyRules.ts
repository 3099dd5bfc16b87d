// The stand-in's strategy catalogue: each family's description as the lab shows it, and the
// daily rule the backtester trades.
import type { StrategyDefinition } from '../../../contract';
import { rollingStd, rsi, sma } from '../stats';
import type { Bar } from '../synthetic';
import { ema, priorMax, priorMin, type Signals } from './backtester';

export interface StrategyRule {
  definition: StrategyDefinition;
  /** Stop distance in ATRs and the bars after which a position is sold for time. */
  stopAtr: number;
  maxHold: number;
  signals(bars: readonly Bar[], params: Record<string, number>): Signals;
}

const closes = (bars: readonly Bar[]) => bars.map((b) => b.c);

/** Where `a` crosses above (or below, with `down`) `b` at bar i. */
function crossed(a: readonly (number | null)[], b: readonly (number | null)[], i: number, down = false): boolean {
  const [a0, b0, a1, b1] = [a[i - 1], b[i - 1], a[i], b[i]];
  if (a0 == null || b0 == null || a1 == null || b1 == null) return false;
  return down ? a0 >= b0 && a1 < b1 : a0 <= b0 && a1 > b1;
}

function perBar(bars: readonly Bar[], enter: (i: number) => boolean, exit: (i: number) => boolean): Signals {
  return { enter: bars.map((_, i) => enter(i)), exit: bars.map((_, i) => exit(i)) };
}

const whole = (x: number) => Math.max(1, Math.round(x));

const COMMON_RISK = ['Stop loss at a multiple of the average true range', 'Position sized so a stop costs the chosen share of equity', 'No more than an equal share of the account per symbol'];

export const STRATEGY_RULES: StrategyRule[] = [
  {
    definition: {
      key: 'morlesk_core',
      title: 'Morlesk Core',
      family: 'layered_trend_pullback',
      description: 'Buys short pullbacks inside an established uptrend and takes profits into strength.',
      entry_rule: 'Close above its long moving average and the 14-day RSI below the entry level.',
      exit_rule: 'RSI back above 62, the stop, or the holding limit of 20 days.',
      risk: COMMON_RISK,
      data: ['Daily bars', 'Close', 'High and low for the ATR'],
      warmup_bars: 200,
      params: {
        trend_len: { label: 'Trend length (days)', min: 50, max: 200, default: 100 },
        rsi_entry: { label: 'RSI entry level', min: 20, max: 60, default: 48 },
      },
    },
    stopAtr: 2,
    maxHold: 20,
    signals(bars, p) {
      const c = closes(bars);
      const trend = sma(c, whole(p.trend_len ?? 100));
      const r = rsi(c, 14);
      return perBar(
        bars,
        (i) => trend[i] != null && c[i]! > trend[i]! && r[i] != null && r[i]! < (p.rsi_entry ?? 48),
        (i) => r[i] != null && r[i]! > 62,
      );
    },
  },
  {
    definition: {
      key: 'trend_ema',
      title: 'EMA crossover',
      family: 'trend_following',
      description: 'Rides trends that a fast moving average confirms by crossing a slow one.',
      entry_rule: 'Fast EMA crosses above the slow EMA.',
      exit_rule: 'Fast EMA crosses back below the slow EMA, or the stop.',
      risk: COMMON_RISK,
      data: ['Daily bars', 'Close'],
      warmup_bars: 150,
      params: {
        fast: { label: 'Fast EMA (days)', min: 5, max: 50, default: 20 },
        slow: { label: 'Slow EMA (days)', min: 20, max: 200, default: 50 },
      },
    },
    stopAtr: 3,
    maxHold: 120,
    signals(bars, p) {
      const c = closes(bars);
      const fast = ema(c, whole(p.fast ?? 20));
      const slow = ema(c, whole(p.slow ?? 50));
      return perBar(bars, (i) => crossed(fast, slow, i), (i) => crossed(fast, slow, i, true));
    },
  },
  {
    definition: {
      key: 'donchian_breakout',
      title: 'Donchian breakout',
      family: 'breakout',
      description: 'Buys new highs of a channel and sells when price breaks the shorter channel low.',
      entry_rule: 'Close above the highest high of the entry channel.',
      exit_rule: 'Close below the lowest low of the exit channel, or the stop.',
      risk: COMMON_RISK,
      data: ['Daily bars', 'High, low and close'],
      warmup_bars: 100,
      params: {
        entry_len: { label: 'Entry channel (days)', min: 10, max: 100, default: 55 },
        exit_len: { label: 'Exit channel (days)', min: 5, max: 50, default: 20 },
      },
    },
    stopAtr: 3,
    maxHold: 120,
    signals(bars, p) {
      const c = closes(bars);
      const hi = priorMax(bars.map((b) => b.h), whole(p.entry_len ?? 55));
      const lo = priorMin(bars.map((b) => b.l), whole(p.exit_len ?? 20));
      return perBar(bars, (i) => hi[i] != null && c[i]! > hi[i]!, (i) => lo[i] != null && c[i]! < lo[i]!);
    },
  },
  {
    definition: {
      key: 'ts_momentum',
      title: 'Time-series momentum',
      family: 'momentum',
      description: 'Holds a stock while its own return over the lookback is positive.',
      entry_rule: 'Return over the lookback above the entry threshold.',
      exit_rule: 'Return over the lookback turns negative, or the stop.',
      risk: COMMON_RISK,
      data: ['Daily bars', 'Close'],
      warmup_bars: 252,
      params: {
        lookback: { label: 'Lookback (days)', min: 20, max: 252, default: 126 },
        threshold_pct: { label: 'Entry threshold (%)', min: 0, max: 20, default: 2 },
      },
    },
    stopAtr: 3.5,
    maxHold: 126,
    signals(bars, p) {
      const c = closes(bars);
      const n = whole(p.lookback ?? 126);
      const ret = (i: number) => (i >= n ? c[i]! / c[i - n]! - 1 : null);
      return perBar(
        bars,
        (i) => (ret(i) ?? -1) > (p.threshold_pct ?? 2) / 100,
        (i) => (ret(i) ?? 0) < 0,
      );
    },
  },
  {
    definition: {
      key: 'rsi_reversion',
      title: 'RSI mean reversion',
      family: 'mean_reversion',
      description: 'Buys sharp short-term sell-offs and sells the bounce.',
      entry_rule: 'RSI below the oversold level.',
      exit_rule: 'RSI above the exit level, the stop, or the holding limit of 10 days.',
      risk: COMMON_RISK,
      data: ['Daily bars', 'Close'],
      warmup_bars: 30,
      params: {
        rsi_len: { label: 'RSI length (days)', min: 2, max: 21, default: 5 },
        oversold: { label: 'Oversold level', min: 5, max: 40, default: 25 },
        exit_level: { label: 'Exit level', min: 50, max: 90, default: 60 },
      },
    },
    stopAtr: 2.5,
    maxHold: 10,
    signals(bars, p) {
      const r = rsi(closes(bars), whole(p.rsi_len ?? 5));
      return perBar(
        bars,
        (i) => r[i] != null && r[i]! < (p.oversold ?? 25),
        (i) => r[i] != null && r[i]! > (p.exit_level ?? 60),
      );
    },
  },
  {
    definition: {
      key: 'macd_trend',
      title: 'MACD trend',
      family: 'trend_following',
      description: 'Follows the MACD line across its signal line while the MACD is above zero.',
      entry_rule: 'MACD crosses above its signal line with the MACD above zero.',
      exit_rule: 'MACD crosses below its signal line, or the stop.',
      risk: COMMON_RISK,
      data: ['Daily bars', 'Close'],
      warmup_bars: 60,
      params: {
        fast: { label: 'Fast EMA (days)', min: 5, max: 20, default: 12 },
        slow: { label: 'Slow EMA (days)', min: 20, max: 50, default: 26 },
        signal: { label: 'Signal EMA (days)', min: 3, max: 15, default: 9 },
      },
    },
    stopAtr: 3,
    maxHold: 60,
    signals(bars, p) {
      const c = closes(bars);
      const fast = ema(c, whole(p.fast ?? 12));
      const slow = ema(c, whole(p.slow ?? 26));
      const macd = fast.map((f, i) => f - slow[i]!);
      const signal = ema(macd, whole(p.signal ?? 9));
      return perBar(bars, (i) => crossed(macd, signal, i) && macd[i]! > 0, (i) => crossed(macd, signal, i, true));
    },
  },
  {
    definition: {
      key: 'bollinger_reversion',
      title: 'Bollinger reversion',
      family: 'mean_reversion',
      description: 'Buys closes below the lower Bollinger band and sells the return to the middle.',
      entry_rule: 'Close below the lower band.',
      exit_rule: 'Close above the middle band, the stop, or the holding limit of 15 days.',
      risk: COMMON_RISK,
      data: ['Daily bars', 'Close'],
      warmup_bars: 40,
      params: {
        length: { label: 'Band length (days)', min: 10, max: 50, default: 20 },
        width: { label: 'Band width (standard deviations)', min: 1, max: 3, default: 2 },
      },
    },
    stopAtr: 2.5,
    maxHold: 15,
    signals(bars, p) {
      const c = closes(bars);
      const n = whole(p.length ?? 20);
      const mid = sma(c, n);
      const sd = rollingStd(c, n);
      const k = p.width ?? 2;
      return perBar(
        bars,
        (i) => mid[i] != null && sd[i] != null && c[i]! < mid[i]! - k * sd[i]!,
        (i) => mid[i] != null && c[i]! > mid[i]!,
      );
    },
  },
];

export function strategyRule(key: string): StrategyRule | undefined {
  return STRATEGY_RULES.find((r) => r.definition.key === key);
}

/** The defaults of a rule's parameters with the given values laid over them. */
export function withDefaults(rule: StrategyRule, params: Record<string, number>): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [name, p] of Object.entries(rule.definition.params)) out[name] = params[name] ?? p.default;
  return out;
}

/** The small grid walk-forward tries: the first two parameters at a low, the default and a high value each. */
export function parameterGrid(rule: StrategyRule): Record<string, number>[] {
  const entries = Object.entries(rule.definition.params).slice(0, 2);
  let grid: Record<string, number>[] = [withDefaults(rule, {})];
  for (const [name, p] of entries) {
    const values = [p.min + (p.default - p.min) / 2, p.default, p.default + (p.max - p.default) / 2].map((v) => Math.round(v * 100) / 100);
    grid = grid.flatMap((set) => values.map((v) => ({ ...set, [name]: v })));
  }
  return grid;
}

// The registry of strategy families: one rule set each, read by the strategy lab, the Sim Lab,
// the bot's backtests and decisions, and the analysis' strategy signals. A rule says, at the
// close of a bar, whether to buy a stock one does not hold and whether to sell one that is held.
import type { StrategyDefinition, StrategyKind } from '../../../contract';
import { CORE_DEFAULTS, CORE_MIN_BARS, coreAgrees, coreExit } from './core';
import { priorMax, type Series } from './indicators';
import { round2 } from './stats';

export type Params = Record<string, number>;

/** A daily strategy's own settings when the person leaves them: 1% bet size, idle cash parked, no market filter. */
export const DAILY_DEFAULTS: Readonly<Params> = { risk_per_trade_pct: 1, park_idle: 1, market_filter: 0 };

interface ParamSpec {
  label: string;
  min: number;
  max: number;
  default: number;
}

export interface StrategyRule {
  key: string;
  title: string;
  /** The daily quantitative families; the others are the older intraday and rotation ones. */
  daily: boolean;
  description: string;
  family: string;
  entry_rule: string;
  exit_rule: string;
  data: string[];
  /** Bars of history the rule needs before it can judge. */
  warmup: number;
  params: Record<string, ParamSpec>;
  /** Stop distance in average true ranges below the entry, and the bars after which a holding is sold for time. */
  stopAtr: number;
  maxHold: number;
  /** Why it buys, in a few words, as a waiting trade gives it. */
  reason: string;
  enter(s: Series, i: number, p: Params): boolean;
  exit(s: Series, i: number, p: Params): boolean;
}

const gt = (a: number | null | undefined, b: number | null | undefined) => a != null && b != null && a > b;
const whole = (x: number | undefined, fallback: number) => Math.max(1, Math.round(x ?? fallback));

const RISK = ['Stop loss at a multiple of the average true range', 'Position sized so a stop costs the chosen share of equity', 'No more than an equal share of the account per symbol'];
const CLOSES = ['Daily bars', 'Close'];
const param = (label: string, min: number, max: number, value: number): ParamSpec => ({ label, min, max, default: value });

/** The older families trade a plain 20-day breakout and hold while above the 20-day average. */
const legacy: Omit<StrategyRule, 'key' | 'title' | 'description'> = {
  family: 'legacy', daily: false, warmup: 21, stopAtr: 3, maxHold: 60, params: {}, data: CLOSES,
  enter: (s: Series, i: number) => gt(s.closes[i], s.derived('closehigh:20', (x) => priorMax(x.closes, 20))[i]),
  exit: (s: Series, i: number) => gt(s.sma(20)[i], s.closes[i]),
  entry_rule: 'Close above the highest close of the last 20 days.', exit_rule: 'Close under the 20-day average, or the stop.',
  reason: 'closed above its 20-day high',
};

// One record a family, its rule first: what it needs, when it buys and sells, then how it is described.
export const STRATEGIES: readonly StrategyRule[] = [
  {
    key: 'morlesk_core', title: 'Morlesk Core', family: 'layered_trend', daily: true, warmup: CORE_MIN_BARS, stopAtr: 2, maxHold: 60,
    enter: (s, i, p) => coreAgrees(s, i, { min_score: p.min_score ?? CORE_DEFAULTS.min_score, min_t: p.min_t ?? CORE_DEFAULTS.min_t }),
    exit: (s, i) => coreExit(s, i),
    params: { min_score: param('Factor score needed', 0, 0.5, CORE_DEFAULTS.min_score), min_t: param('Drift t-statistic needed', 0, 3, CORE_DEFAULTS.min_t) },
    description: 'Buys a stock only when every layer agrees: its trend, the statistics of its drift, a weighted factor score, the agreement of three signals and how the same setup did before. Sells when the close falls under the 50-day average with MACD under its signal line.',
    entry_rule: 'Every layer passes: trend, statistics, factor score, agreement and past results.',
    exit_rule: 'Close under the 50-day average with MACD under its signal line, the stop, or the holding limit of 60 days.',
    data: [...CLOSES, 'High and low for the ATR'], reason: 'every layer agrees',
  },
  {
    key: 'trend_ema', title: 'EMA crossover', family: 'trend_following', daily: true, warmup: 150, stopAtr: 3, maxHold: 120,
    enter: (s, i, p) => gt(s.ema(whole(p.fast, 20))[i], s.ema(whole(p.slow, 50))[i]),
    exit: (s, i, p) => gt(s.ema(whole(p.slow, 50))[i], s.ema(whole(p.fast, 20))[i]),
    params: { fast: param('Fast EMA (days)', 5, 50, 20), slow: param('Slow EMA (days)', 20, 200, 50) },
    description: 'Holds a stock while its fast moving average is above its slow one, so it rides trends and steps aside when they turn.',
    entry_rule: 'Fast EMA above the slow EMA.', exit_rule: 'Fast EMA back below the slow EMA, or the stop.',
    data: CLOSES, reason: 'its fast average is above its slow one',
  },
  {
    key: 'donchian_breakout', title: 'Donchian breakout', family: 'breakout', daily: true, warmup: 100, stopAtr: 3, maxHold: 120,
    enter: (s, i, p) => gt(s.closes[i], s.priorHigh(whole(p.entry_len, 55))[i]),
    exit: (s, i, p) => gt(s.priorLow(whole(p.exit_len, 20))[i], s.closes[i]),
    params: { entry_len: param('Entry channel (days)', 10, 100, 55), exit_len: param('Exit channel (days)', 5, 50, 20) },
    description: 'Buys new highs of a channel and sells when the price breaks the shorter channel low.',
    entry_rule: 'Close above the highest high of the entry channel.', exit_rule: 'Close below the lowest low of the exit channel, or the stop.',
    data: ['Daily bars', 'High, low and close'], reason: 'closed above its channel high',
  },
  {
    key: 'ts_momentum', title: 'Time-series momentum', family: 'momentum', daily: true, warmup: 252, stopAtr: 3.5, maxHold: 126,
    enter: (s, i, p) => gt(s.change(whole(p.lookback, 126))[i], (p.threshold_pct ?? 2) / 100),
    exit: (s, i, p) => gt(0, s.change(whole(p.lookback, 126))[i]),
    params: { lookback: param('Lookback (days)', 20, 252, 126), threshold_pct: param('Entry threshold (%)', 0, 20, 2) },
    description: 'Holds a stock while its own return over the lookback is positive.',
    entry_rule: 'Return over the lookback above the entry threshold.', exit_rule: 'Return over the lookback turns negative, or the stop.',
    data: CLOSES, reason: 'its return over the lookback is above the threshold',
  },
  {
    key: 'rsi_reversion', title: 'RSI mean reversion', family: 'mean_reversion', daily: true, warmup: 30, stopAtr: 2.5, maxHold: 10,
    enter: (s, i, p) => gt(p.oversold ?? 25, s.rsi(whole(p.rsi_len, 5))[i]),
    exit: (s, i, p) => gt(s.rsi(whole(p.rsi_len, 5))[i], p.exit_level ?? 60),
    params: { rsi_len: param('RSI length (days)', 2, 21, 5), oversold: param('Oversold level', 5, 40, 25), exit_level: param('Exit level', 50, 90, 60) },
    description: 'Buys sharp short-term sell-offs, when a short RSI falls under the oversold level, and sells the bounce.',
    entry_rule: 'RSI below the oversold level.', exit_rule: 'RSI above the exit level, the stop, or the holding limit of 10 days.',
    data: CLOSES, reason: 'its RSI is under the oversold level',
  },
  {
    key: 'macd_trend', title: 'MACD trend', family: 'trend_following', daily: true, warmup: 60, stopAtr: 3, maxHold: 60,
    enter: (s, i, p) => {
      const macd = s.macd(whole(p.fast, 12), whole(p.slow, 26))[i];
      return gt(macd, 0) && gt(macd, s.macdSignal(whole(p.fast, 12), whole(p.slow, 26), whole(p.signal, 9))[i]);
    },
    exit: (s, i, p) => gt(s.macdSignal(whole(p.fast, 12), whole(p.slow, 26), whole(p.signal, 9))[i], s.macd(whole(p.fast, 12), whole(p.slow, 26))[i]),
    params: { fast: param('Fast EMA (days)', 5, 20, 12), slow: param('Slow EMA (days)', 20, 50, 26), signal: param('Signal EMA (days)', 3, 15, 9) },
    description: 'Holds a stock while its MACD line is above its signal line and above zero.',
    entry_rule: 'MACD above its signal line and above zero.', exit_rule: 'MACD below its signal line, or the stop.',
    data: CLOSES, reason: 'its MACD is above its signal line',
  },
  {
    key: 'bollinger_reversion', title: 'Bollinger reversion', family: 'mean_reversion', daily: true, warmup: 40, stopAtr: 2.5, maxHold: 15,
    enter: (s, i, p) => gt(s.bollinger(whole(p.length, 20), p.width ?? 2).lower[i], s.closes[i]),
    exit: (s, i, p) => gt(s.closes[i], s.sma(whole(p.length, 20))[i]),
    params: { length: param('Band length (days)', 10, 50, 20), width: param('Band width (standard deviations)', 1, 3, 2) },
    description: 'Buys closes below the lower Bollinger band and sells the return to the middle band.',
    entry_rule: 'Close below the lower band.', exit_rule: 'Close above the middle band, the stop, or the holding limit of 15 days.',
    data: CLOSES, reason: 'closed under its lower Bollinger band',
  },
  {
    ...legacy, key: 'intraday_momentum', title: 'Intraday momentum (legacy)',
    description: "The older intraday family: follows the first hour's move. Kept for existing strategies; the bot trades it on daily bars.",
  },
  {
    ...legacy, key: 'sector_rotation', title: 'Sector rotation (legacy)',
    description: 'The older monthly rotation into the strongest sector funds. Kept for existing strategies; the bot trades it on daily bars.',
  },
];

export const DAILY_STRATEGIES = STRATEGIES.filter((r) => r.daily);

export function strategyRule(key: string): StrategyRule | undefined {
  return STRATEGIES.find((r) => r.key === key);
}

/** The defaults of a rule's parameters with the given values laid over them. */
export function withDefaults(rule: StrategyRule, params: Params): Params {
  const out: Params = {};
  for (const [name, p] of Object.entries(rule.params)) out[name] = params[name] ?? p.default;
  return out;
}

/** What a rule says at every close of a history, computed once per history and parameter set. */
export function signals(rule: StrategyRule, s: Series, params: Params): { enter: boolean[]; exit: boolean[] } {
  const p = withDefaults(rule, params);
  const key = `${rule.key}:${JSON.stringify(p)}`;
  const enter = s.derived(`enter:${key}`, (x) => x.closes.map((_, i) => rule.enter(x, i, p)));
  const exit = s.derived(`exit:${key}`, (x) => x.closes.map((_, i) => rule.exit(x, i, p)));
  return { enter, exit };
}

/** Where a rule's stop would sit under a buy at a bar's close: its multiple of the average true range below. */
export function stopBelow(rule: StrategyRule, s: Series, i: number): number {
  const close = s.closes[i]!;
  return round2(close - rule.stopAtr * (s.atr(14)[i] ?? close * 0.03));
}

/** The lab's catalogue entry of a rule. */
export function definition(rule: StrategyRule): StrategyDefinition {
  return {
    key: rule.key,
    title: rule.title,
    family: rule.family,
    description: rule.description,
    entry_rule: rule.entry_rule,
    exit_rule: rule.exit_rule,
    risk: RISK,
    data: rule.data,
    warmup_bars: rule.warmup,
    params: rule.params,
  };
}

/** The kinds a strategy may use, the daily ones first, the flagship first of all. */
export function strategyKinds(): Record<string, StrategyKind> {
  return Object.fromEntries(STRATEGIES.map((r) => [r.key, { title: r.title, daily: r.daily, description: r.description }]));
}

/** The small grid walk-forward tries: the first two parameters at a low, the default and a high value each. */
export function parameterGrid(rule: StrategyRule): Params[] {
  const entries = Object.entries(rule.params).slice(0, 2);
  let grid: Params[] = [withDefaults(rule, {})];
  for (const [name, p] of entries) {
    const values = [p.min + (p.default - p.min) / 2, p.default, p.default + (p.max - p.default) / 2].map(round2);
    grid = grid.flatMap((set) => values.map((v) => ({ ...set, [name]: v })));
  }
  return grid;
}

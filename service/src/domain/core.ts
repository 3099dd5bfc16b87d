// The flagship strategy's layered decision: the layers that must all agree before it buys, the
// weighted factors behind one of them, and its exit. Check a stock, Home, the decision log, the
// bot and every backtest read it from here, so they never disagree about a day.
import type { CoreReasoning } from '../../../contract';
import type { Series } from './indicators';
import { clamp, round } from './stats';

/** The 200-day average plus a quarter of settling. */
export const CORE_MIN_BARS = 275;
/** Bars a setup is followed for when its past results are judged. */
export const SETUP_HORIZON = 10;

export interface CoreThresholds {
  /** The weighted factor score must be above this. */
  min_score: number;
  /** The 63-day drift's t-statistic must be above this. */
  min_t: number;
}

export const CORE_DEFAULTS: CoreThresholds = { min_score: 0.15, min_t: 1 };

const above = (a: number | null | undefined, b: number | null | undefined) => a != null && b != null && a > b;

/** The setup the bot trades: close above its 50-day average with RSI between 40 and 65. */
export function setupHolds(s: Series, i: number): boolean {
  const avg = s.sma(50)[i];
  const strength = s.rsi(14)[i];
  return avg != null && strength != null && s.closes[i]! > avg && strength >= 40 && strength <= 65;
}

/** Whether the setup made money on average over the history before each bar (at least five, spaced apart). */
function pastSetupsPaid(s: Series): boolean[] {
  return s.derived('core:past', (series) => {
    let count = 0;
    let total = 0;
    return series.closes.map((close, i) => {
      const j = i - SETUP_HORIZON;
      if (j >= 50 && j % SETUP_HORIZON === 0 && setupHolds(series, j)) {
        count += 1;
        total += close / series.closes[j]! - 1;
      }
      return count >= 5 && total > 0;
    });
  });
}

/** The lines the factors read, fetched once for a run over many bars. */
function factorLines(s: Series) {
  const { upper, lower } = s.bollinger();
  return { momentum: s.change(63), sma200: s.sma(200), upper, lower, rsi: s.rsi(14), recent: s.returnStdev(21), longer: s.returnStdev(252) };
}

function factorsFrom(l: ReturnType<typeof factorLines>, close: number, i: number): CoreReasoning['factors'] {
  const [momentum, sma200, hi, lo, strength, recent, longer] = [l.momentum[i], l.sma200[i], l.upper[i], l.lower[i], l.rsi[i], l.recent[i], l.longer[i]];
  const value = (x: number | null) => (x === null || !Number.isFinite(x) ? null : round(clamp(x, -1, 1), 2));
  return {
    momentum: { value: value(momentum == null ? null : momentum / 0.15), weight: 0.3 },
    trend: { value: value(sma200 == null ? null : (close / sma200 - 1) / 0.1), weight: 0.25 },
    value: { value: value(hi == null || lo == null || hi === lo ? null : 1 - (2 * (close - lo)) / (hi - lo)), weight: 0.15 },
    quality: { value: value(strength == null ? null : (strength - 50) / 30), weight: 0.15 },
    calm: { value: value(recent == null || longer == null || longer === 0 ? null : 1 - recent / longer), weight: 0.15 },
  };
}

export function coreFactors(s: Series, i: number): CoreReasoning['factors'] {
  return factorsFrom(factorLines(s), s.closes[i]!, i);
}

export function factorScore(factors: CoreReasoning['factors']): number {
  return Object.values(factors).reduce((total, f) => total + (f.value ?? 0) * f.weight, 0);
}

/** The 63-day drift's t-statistic at every bar; 0 without spread. */
export function driftT(s: Series): number[] {
  return s.derived('core:t', (x) => {
    const [means, sds] = [x.returnMean(63), x.returnStdev(63)];
    return means.map((m, i) => (m == null || !sds[i] ? 0 : m / (sds[i]! / Math.sqrt(63))));
  });
}

function scores(s: Series): number[] {
  return s.derived('core:score', (x) => {
    const lines = factorLines(x);
    return x.closes.map((close, i) => factorScore(factorsFrom(lines, close, i)));
  });
}

/** How many of MACD over signal, close over its 20-day average and 50-day over 200-day agree. */
function agreement(s: Series): number[] {
  return s.derived('core:agree', (x) => {
    const [macd, signal, sma20, sma50, sma200] = [x.macd(), x.macdSignal(), x.sma(20), x.sma(50), x.sma(200)];
    return x.closes.map((c, i) => [above(macd[i], signal[i]), above(c, sma20[i]), above(sma50[i], sma200[i])].filter(Boolean).length);
  });
}

function trendUp(s: Series, i: number): boolean {
  const sma200 = s.sma(200)[i];
  return above(s.closes[i], sma200) && above(s.sma(50)[i], sma200);
}

/** Whether every layer passes at a bar, without the words. */
export function coreAgrees(s: Series, i: number, p: CoreThresholds = CORE_DEFAULTS): boolean {
  return i + 1 >= CORE_MIN_BARS && trendUp(s, i) && driftT(s)[i]! > p.min_t && scores(s)[i]! > p.min_score && agreement(s)[i]! >= 2 && pastSetupsPaid(s)[i] === true;
}

export function coreLayers(s: Series, i: number, p: CoreThresholds = CORE_DEFAULTS): CoreReasoning['layers'] {
  const close = s.closes[i]!;
  const [sma50, sma200] = [s.sma(50)[i], s.sma(200)[i]];
  const t = driftT(s)[i]!;
  const score = scores(s)[i]!;
  const agreeing = agreement(s)[i]!;
  return [
    { layer: 'Trend', passed: trendUp(s, i), detail: `close ${close.toFixed(2)} vs 200-day average ${sma200?.toFixed(2) ?? 'n/a'}; 50-day ${above(sma50, sma200) ? 'above' : 'below'} 200-day` },
    { layer: 'Statistics', passed: t > p.min_t, detail: `63-day drift t = ${t.toFixed(2)} (needs more than ${p.min_t.toFixed(2)})` },
    { layer: 'Factor score', passed: score > p.min_score, detail: `weighted score ${score.toFixed(2)} (needs more than ${p.min_score.toFixed(2)})` },
    { layer: 'Agreement', passed: agreeing >= 2, detail: `${agreeing} of 3 signals agree (MACD over signal, close over 20-day, 50-day over 200-day)` },
    { layer: 'Past results', passed: pastSetupsPaid(s)[i] === true, detail: 'the same setup made money on average over the history before this bar' },
  ];
}

/** The exit: the close under its 50-day average with MACD under its signal line. */
export function coreExit(s: Series, i: number): boolean {
  return above(s.sma(50)[i], s.closes[i]) && above(s.macdSignal()[i], s.macd()[i]);
}

/** The whole decision at a bar, or nothing while the history is too short to judge. */
export function coreReasoning(s: Series, i: number, p: CoreThresholds = CORE_DEFAULTS): CoreReasoning | undefined {
  if (i + 1 < CORE_MIN_BARS) return undefined;
  const layers = coreLayers(s, i, p);
  return { layers, factors: coreFactors(s, i), entry: layers.every((l) => l.passed), exit: coreExit(s, i) };
}

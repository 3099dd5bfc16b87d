// The stand-in's stock analysis: every figure is computed from made-up daily bars, so the
// numbers agree with each other and with the chart (the RSI tile is the last point of the RSI
// line, the stance follows from the trend, and so on). Plain arithmetic only: no Node modules,
// so the page benchmark can build an analysis in the browser too.
import type {
  AnalysisChartRow,
  Anomaly,
  CoreReasoning,
  GarchModel,
  PriceLevelStat,
  ReturnDistribution,
  StockAnalysisReport,
  StrategySignal,
  Technicals,
  TradeThinking,
} from '../../contract';
import { mean, normalCdf, rollingStd, rsi, sma, stdev, sum } from './stats';
import { dailyBars, type Bar } from './synthetic';

/** About five years of weekdays. */
export const HISTORY_BARS = 1260;
/** The layered decision needs the 200-day average plus a quarter of settling. */
export const CORE_MIN_BARS = 275;
const YEAR = 252;
const HORIZON = 10;

// ---------------------------------------------------------------------------
// Small statistics.

function quantile(xs: readonly number[], q: number): number {
  const s = [...xs].sort((a, b) => a - b);
  if (s.length === 0) return 0;
  const at = (s.length - 1) * q;
  const lo = Math.floor(at);
  const hi = Math.ceil(at);
  return s[lo]! + (s[hi]! - s[lo]!) * (at - lo);
}

const median = (xs: readonly number[]) => quantile(xs, 0.5);
const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

function round(x: number, digits: number): number {
  const f = 10 ** digits;
  return Math.round(x * f) / f;
}

function roundOrNull(x: number | null, digits: number): number | null {
  return x === null || !Number.isFinite(x) ? null : round(x, digits);
}

/** Upper tail of a chi-square variable with an even number of degrees of freedom. */
function chiSquareTailEven(x: number, dof: number): number {
  const half = x * 0.5;
  const pairs = dof >> 1;
  let term = 1;
  let total = 1;
  for (let i = 1; i < pairs; i++) {
    term = (term * half) / i;
    total += term;
  }
  return Math.exp(-half) * total;
}

// ---------------------------------------------------------------------------
// Indicators over the whole series; null until a window is full.

/** Seeded with the mean of the first n values, so the analysis's averages start where its windows fill. */
export function ema(values: readonly (number | null)[], n: number): (number | null)[] {
  const k = 2 / (n + 1);
  let prev: number | null = null;
  let seen = 0;
  const seed: number[] = [];
  return values.map((v) => {
    if (v === null) return null;
    seen += 1;
    if (prev === null) {
      seed.push(v);
      if (seen < n) return null;
      prev = mean(seed);
      return prev;
    }
    prev = v * k + prev * (1 - k);
    return prev;
  });
}

/** Wilder's average true range. */
function atr(bars: readonly Bar[], n = 14): (number | null)[] {
  const out: (number | null)[] = bars.map(() => null);
  let value = 0;
  for (let i = 1; i < bars.length; i++) {
    const b = bars[i]!;
    const prevClose = bars[i - 1]!.c;
    const tr = Math.max(b.h - b.l, Math.abs(b.h - prevClose), Math.abs(b.l - prevClose));
    value = i <= n ? value + tr / n : (value * (n - 1) + tr) / n;
    if (i >= n) out[i] = value;
  }
  return out;
}

function moneyFlowIndex(bars: readonly Bar[], n = 14): number | null {
  if (bars.length <= n) return null;
  let positive = 0;
  let negative = 0;
  for (let i = bars.length - n; i < bars.length; i++) {
    const typical = (bars[i]!.h + bars[i]!.l + bars[i]!.c) / 3;
    const prior = (bars[i - 1]!.h + bars[i - 1]!.l + bars[i - 1]!.c) / 3;
    const flow = typical * bars[i]!.v;
    if (typical > prior) positive += flow;
    else if (typical < prior) negative += flow;
  }
  return negative === 0 ? 100 : 100 - 100 / (1 + positive / negative);
}

function vwap(bars: readonly Bar[], n = 20): number | null {
  if (bars.length < n) return null;
  const window = bars.slice(-n);
  const volume = sum(window.map((b) => b.v));
  return volume > 0 ? sum(window.map((b) => ((b.h + b.l + b.c) / 3) * b.v)) / volume : null;
}

interface Series {
  bars: Bar[];
  closes: number[];
  returns: number[];
  sma20: (number | null)[];
  sma50: (number | null)[];
  sma200: (number | null)[];
  bbu: (number | null)[];
  bbl: (number | null)[];
  rsi: (number | null)[];
  ema12: (number | null)[];
  ema26: (number | null)[];
  macd: (number | null)[];
  macds: (number | null)[];
  atr: (number | null)[];
}

function series(bars: Bar[]): Series {
  const closes = bars.map((b) => b.c);
  const sma20 = sma(closes, 20);
  const sd20 = rollingStd(closes, 20);
  const ema12 = ema(closes, 12);
  const ema26 = ema(closes, 26);
  const macd = ema12.map((v, i) => (v === null || ema26[i] === null ? null : v - ema26[i]!));
  return {
    bars,
    closes,
    returns: closes.slice(1).map((c, i) => c / closes[i]! - 1),
    sma20,
    sma50: sma(closes, 50),
    sma200: sma(closes, 200),
    bbu: sma20.map((m, i) => (m === null ? null : m + 2 * sd20[i]!)),
    bbl: sma20.map((m, i) => (m === null ? null : m - 2 * sd20[i]!)),
    rsi: rsi(closes),
    ema12,
    ema26,
    macd,
    macds: ema(macd, 9),
    atr: atr(bars),
  };
}

const last = <T>(xs: readonly T[]): T => xs[xs.length - 1]!;

// ---------------------------------------------------------------------------
// The parts of the analysis.

function technicals(s: Series): Technicals {
  const close = last(s.closes);
  const upper = last(s.bbu);
  const lower = last(s.bbl);
  const mid = last(s.sma20);
  const rsi14 = last(s.rsi);
  const atr14 = last(s.atr);
  const back = (n: number) => (s.closes.length > n ? close / s.closes[s.closes.length - 1 - n]! - 1 : null);
  const macd = last(s.macd);
  const signal = last(s.macds);
  return {
    close,
    atr14: roundOrNull(atr14, 2),
    atr_pct: atr14 === null ? null : round((atr14 / close) * 100, 2),
    rsi14: roundOrNull(rsi14, 1),
    rsi_zone: rsi14 === null ? null : rsi14 >= 70 ? 'overbought' : rsi14 <= 30 ? 'oversold' : 'neutral',
    sma20: roundOrNull(mid, 2),
    sma50: roundOrNull(last(s.sma50), 2),
    sma200: roundOrNull(last(s.sma200), 2),
    ema12: roundOrNull(last(s.ema12), 2),
    ema26: roundOrNull(last(s.ema26), 2),
    macd: roundOrNull(macd, 3),
    macd_signal: roundOrNull(signal, 3),
    macd_hist: macd === null || signal === null ? null : round(macd - signal, 3),
    bb_upper: roundOrNull(upper, 2),
    bb_lower: roundOrNull(lower, 2),
    bb_pct_b: upper === null || lower === null || upper === lower ? null : round((close - lower) / (upper - lower), 2),
    bb_width: upper === null || lower === null || !mid ? null : round((upper - lower) / mid, 3),
    vwap20: roundOrNull(vwap(s.bars), 2),
    mfi14: roundOrNull(moneyFlowIndex(s.bars), 1),
    momentum_20d: roundOrNull(back(20), 4),
    momentum_63d: roundOrNull(back(63), 4),
  };
}

function annualVol(returns: readonly number[]): number {
  return stdev(returns) * Math.sqrt(YEAR);
}

function volatility(s: Series) {
  const r = s.returns;
  let variance = r.length ? r[0]! ** 2 : 0;
  for (const x of r) variance = 0.94 * variance + 0.06 * x * x;
  const recentBars = s.bars.slice(-21);
  const parkinson = Math.sqrt((mean(recentBars.map((b) => Math.log(b.h / b.l) ** 2)) / (4 * Math.LN2)) * YEAR);
  const current = annualVol(r.slice(-21));
  const history: number[] = [];
  for (let end = Math.max(21, r.length - YEAR); end <= r.length; end++) history.push(annualVol(r.slice(end - 21, end)));
  const percentile = history.length ? (history.filter((v) => v <= current).length / history.length) * 100 : 50;
  return {
    realized_21d: round(current, 4),
    realized_63d: round(annualVol(r.slice(-63)), 4),
    ewma: round(Math.sqrt(variance * YEAR), 4),
    parkinson_21d: round(parkinson, 4),
    percentile_1y: round(percentile, 0),
  };
}

function trend(s: Series) {
  const r = s.returns.slice(-63);
  const m = mean(r);
  const se = stdev(r) / Math.sqrt(r.length);
  const t = se > 0 ? m / se : 0;
  return { drift_annual: round(m * YEAR, 4), t_stat: round(t, 2), p_value: round(2 * (1 - normalCdf(Math.abs(t))), 3) };
}

/** Share of forward windows that ended higher, with a Wilson interval on the independent windows. */
function riseShare(closes: readonly number[], days: readonly number[], horizon: number) {
  const usable = days.filter((i) => i + horizon < closes.length);
  const rises = usable.filter((i) => closes[i + horizon]! > closes[i]!).length;
  if (usable.length === 0) return null;
  const p = rises / usable.length;
  const n = Math.max(1, usable.length / horizon);
  const z = 1.96;
  const centre = (p + (z * z) / (2 * n)) / (1 + (z * z) / n);
  const half = (z * Math.sqrt((p * (1 - p)) / n + (z * z) / (4 * n * n))) / (1 + (z * z) / n);
  return { p, low: Math.max(0, centre - half), high: Math.min(1, centre + half), count: usable.length };
}

function supportResistance(s: Series): { support: PriceLevelStat[]; resistance: PriceLevelStat[]; method: string } {
  const bars = s.bars.slice(-YEAR);
  const close = last(s.closes);
  const pivots: { price: number; low: boolean }[] = [];
  for (let i = 5; i < bars.length - 5; i++) {
    const around = bars.slice(i - 5, i + 6);
    if (bars[i]!.l === Math.min(...around.map((b) => b.l))) pivots.push({ price: bars[i]!.l, low: true });
    if (bars[i]!.h === Math.max(...around.map((b) => b.h))) pivots.push({ price: bars[i]!.h, low: false });
  }
  const clusters: number[][] = [];
  for (const price of pivots.map((p) => p.price).sort((a, b) => a - b)) {
    const open = clusters[clusters.length - 1];
    if (open && price <= open[0]! * 1.015) open.push(price);
    else clusters.push([price]);
  }
  const levels = clusters.map((c) => {
    const price = mean(c);
    return { price: round(price, 2), touches: c.length, distance_pct: round((price / close - 1) * 100, 2) };
  });
  return {
    support: levels.filter((l) => l.price < close).sort((a, b) => b.price - a.price).slice(0, 4),
    resistance: levels.filter((l) => l.price >= close).sort((a, b) => a.price - b.price).slice(0, 4),
    method: 'Swing highs and lows of the last year (five bars either side), grouped within 1.5%',
  };
}

function anomalies(s: Series): { items: Anomaly[]; method: string } {
  const threshold = 2.5;
  const recent = s.returns.slice(-YEAR);
  const rMedian = median(recent);
  const rMad = median(recent.map((x) => Math.abs(x - rMedian))) * 1.4826 || 1;
  const logVolumes = s.bars.slice(-YEAR).map((b) => Math.log(Math.max(1, b.v)));
  const vMedian = median(logVolumes);
  const vMad = median(logVolumes.map((x) => Math.abs(x - vMedian))) * 1.4826 || 1;
  const items: Anomaly[] = [];
  const first = s.bars.length - 21;
  for (let i = Math.max(1, first); i < s.bars.length; i++) {
    const t = s.bars[i]!.t;
    const rz = (s.returns[i - 1]! - rMedian) / rMad;
    if (Math.abs(rz) >= threshold) items.push({ t, kind: rz > 0 ? 'jump' : 'drop', z: round(rz, 1) });
    const vz = (Math.log(Math.max(1, s.bars[i]!.v)) - vMedian) / vMad;
    if (Math.abs(vz) >= threshold) items.push({ t, kind: 'volume', z: round(vz, 1) });
  }
  return { items, method: `Robust z-scores (median and MAD of the last year); |z| of ${threshold} or more counts as unusual` };
}

function distribution(s: Series): ReturnDistribution {
  const r = s.returns.slice(-3 * YEAR);
  if (r.length < 60) return { note: 'Needs at least 60 daily returns to describe the distribution.' };
  const m = mean(r);
  const sd = stdev(r);
  const skew = mean(r.map((x) => ((x - m) / sd) ** 3));
  const kurt = mean(r.map((x) => ((x - m) / sd) ** 4)) - 3;
  const bins = 30;
  const lo = Math.min(...r);
  const hi = Math.max(...r);
  const width = (hi - lo) / bins || 1e-4;
  const edges = Array.from({ length: bins + 1 }, (_, i) => round(lo + i * width, 5));
  const counts = new Array<number>(bins).fill(0);
  for (const x of r) counts[Math.min(bins - 1, Math.floor((x - lo) / width))]! += 1;
  const var95 = quantile(r, 0.05);
  const tail = r.filter((x) => x <= var95);
  const jarqueBera = (r.length / 6) * (skew ** 2 + kurt ** 2 / 4);
  return {
    histogram: { counts, edges },
    mean_annual: round(m * YEAR, 4),
    vol_annual: round(sd * Math.sqrt(YEAR), 4),
    skew: round(skew, 3),
    excess_kurtosis: round(kurt, 3),
    var95_daily: round(var95, 4),
    cvar95_daily: round(mean(tail), 4),
    worst_day: round(lo, 4),
    best_day: round(hi, 4),
    normal_at_5pct: chiSquareTailEven(jarqueBera, 2) > 0.05,
    note: `${r.length} daily returns; normality by the Jarque-Bera test`,
  };
}

/** GARCH(1,1) with variance targeting, fitted by a grid search over the likelihood. */
function garch(s: Series): GarchModel {
  const r = s.returns.slice(-3 * YEAR);
  if (r.length < YEAR) return { ok: false, note: 'Needs a year of daily returns for a GARCH fit.' };
  const m = mean(r);
  const e = r.map((x) => x - m);
  const target = mean(e.map((x) => x * x));
  let best = { ll: -Infinity, alpha: 0, beta: 0, next: target };
  for (let alpha = 0.02; alpha <= 0.2001; alpha += 0.02) {
    for (let beta = 0.7; beta <= 0.9701; beta += 0.01) {
      if (alpha + beta >= 0.995) continue;
      const omega = target * (1 - alpha - beta);
      let variance = target;
      let ll = 0;
      for (const x of e) {
        ll -= Math.log(variance) + (x * x) / variance;
        variance = omega + alpha * x * x + beta * variance;
      }
      if (ll > best.ll) best = { ll, alpha, beta, next: variance };
    }
  }
  const persistence = best.alpha + best.beta;
  let total = 0;
  for (let h = 1; h <= 21; h++) total += target + persistence ** (h - 1) * (best.next - target);
  return {
    ok: true,
    forecast_vol_annual: round(Math.sqrt((total / 21) * YEAR), 4),
    persistence: round(persistence, 3),
    half_life_days: round(Math.log(0.5) / Math.log(persistence), 1),
    long_run_vol_annual: round(Math.sqrt(target * YEAR), 4),
    note: 'Fitted on three years of daily returns',
  };
}

/** Rescaled-range estimate over chunk sizes 8 to 128. */
function hurst(returns: readonly number[]): number | undefined {
  const points: [number, number][] = [];
  for (const size of [8, 16, 32, 64, 128]) {
    const ratios: number[] = [];
    for (let start = 0; start + size <= returns.length; start += size) {
      const chunk = returns.slice(start, start + size);
      const m = mean(chunk);
      let walk = 0;
      let lo = 0;
      let hi = 0;
      for (const x of chunk) {
        walk += x - m;
        lo = Math.min(lo, walk);
        hi = Math.max(hi, walk);
      }
      const sd = Math.sqrt(mean(chunk.map((x) => (x - m) ** 2)));
      if (sd > 0) ratios.push((hi - lo) / sd);
    }
    if (ratios.length) points.push([Math.log(size), Math.log(mean(ratios))]);
  }
  if (points.length < 3) return undefined;
  const mx = mean(points.map((p) => p[0]));
  const my = mean(points.map((p) => p[1]));
  const slope = sum(points.map(([x, y]) => (x - mx) * (y - my))) / sum(points.map(([x]) => (x - mx) ** 2));
  return round(slope, 3);
}

function autocorrelation(returns: readonly number[]) {
  const r = returns.slice(-YEAR);
  const m = mean(r);
  const denominator = sum(r.map((x) => (x - m) ** 2));
  const rho = (lag: number) => sum(r.slice(lag).map((x, i) => (x - m) * (r[i]! - m))) / denominator;
  let q = 0;
  for (let k = 1; k <= 10; k++) q += rho(k) ** 2 / (r.length - k);
  q *= r.length * (r.length + 2);
  return { lag1: round(rho(1), 3), ljung_box_p: round(chiSquareTailEven(q, 10), 3) };
}

function betaAgainst(returns: readonly number[], market: readonly number[]) {
  const n = Math.min(YEAR, returns.length, market.length);
  const a = returns.slice(-n);
  const b = market.slice(-n);
  const ma = mean(a);
  const mb = mean(b);
  const cov = sum(a.map((x, i) => (x - ma) * (b[i]! - mb)));
  const vb = sum(b.map((x) => (x - mb) ** 2));
  const va = sum(a.map((x) => (x - ma) ** 2));
  return { beta: round(vb > 0 ? cov / vb : 0, 2), correlation: round(va > 0 && vb > 0 ? cov / Math.sqrt(va * vb) : 0, 2) };
}

/** The setup the bot trades: close above its 50-day average with RSI between 40 and 65. */
function setupHolds(s: Series, i: number): boolean {
  const avg = s.sma50[i];
  const strength = s.rsi[i];
  return avg != null && strength != null && s.closes[i]! > avg && strength >= 40 && strength <= 65;
}

function thinking(s: Series): TradeThinking | undefined {
  const n = s.closes.length;
  if (n < 120) return undefined;
  const forward = (i: number) => s.closes[i + HORIZON]! / s.closes[i]! - 1;
  const all: number[] = [];
  for (let i = 50; i + HORIZON < n; i++) all.push(forward(i));
  const outcomes: number[] = [];
  for (let i = 50; i + HORIZON < n; ) {
    if (setupHolds(s, i)) {
      outcomes.push(forward(i));
      i += HORIZON;
    } else i += 1;
  }
  const base = all.filter((x) => x > 0).length / all.length;
  const wins = outcomes.filter((x) => x > 0);
  const losses = outcomes.filter((x) => x <= 0);
  // The base rate acts as a prior worth ten setups, so a handful of lucky ones cannot look certain.
  const prior = 10;
  const a = wins.length + base * prior;
  const b = losses.length + (1 - base) * prior;
  const pWin = a / (a + b);
  const spread = 1.96 * Math.sqrt((a * b) / ((a + b) ** 2 * (a + b + 1)));
  const ev = outcomes.length ? mean(outcomes) : 0;
  const pessimistic = outcomes.length > 1 ? ev - stdev(outcomes) / Math.sqrt(outcomes.length) : ev - 0.01;
  const payoff = losses.length && wins.length ? mean(wins) / Math.abs(mean(losses)) : 1;
  const kelly = clamp((pWin - (1 - pWin) / payoff) / 4, 0, 0.25);
  const signal = setupHolds(s, n - 1);
  const verdict = signal && pessimistic > 0 ? 'buy' : ev < 0 ? 'avoid' : 'wait';
  const confidence = outcomes.length >= 40 && spread < 0.12 ? 'high' : outcomes.length >= 15 ? 'medium' : 'low';
  const pct = (x: number) => `${(x * 100).toFixed(1)}%`;
  return {
    verdict,
    confidence,
    p_win: round(pWin, 4),
    p_win_range: [round(Math.max(0, pWin - spread), 4), round(Math.min(1, pWin + spread), 4)],
    base_win_rate: round(base, 4),
    expected_value: round(ev, 4),
    expected_value_pessimistic: round(pessimistic, 4),
    setups: outcomes.length,
    setup_wins: wins.length,
    horizon_bars: HORIZON,
    suggested_max_position: round(kelly, 4),
    steps: [
      { title: 'The setup', text: signal ? 'Today the close is above its 50-day average with RSI between 40 and 65.' : 'Today the setup (close above the 50-day average, RSI 40 to 65) is not present.' },
      { title: 'Base rate', text: `Any ${HORIZON}-day stretch of this stock ended higher ${pct(base)} of the time.` },
      { title: 'Past setups', text: `The same setup appeared ${outcomes.length} times without overlap; ${wins.length} of them ended higher.` },
      { title: "Bayes' rule", text: `Blending the two gives a ${pct(pWin)} chance of a win, somewhere between ${pct(Math.max(0, pWin - spread))} and ${pct(Math.min(1, pWin + spread))}.` },
      { title: 'Payoff', text: `Average result per trade ${pct(ev)}, ${pct(pessimistic)} on a pessimistic reading; a quarter-Kelly bet is ${pct(kelly)} of the account.` },
    ],
    math_disagrees_with_signal: signal && pessimistic <= 0,
  };
}

interface StrategyRule {
  key: string;
  title: string;
  needs: number;
  entry: (s: Series, i: number) => boolean;
  exit: (s: Series, i: number) => boolean;
}

const above = (a: number | null | undefined, b: number | null | undefined) => a != null && b != null && a > b;

const STRATEGY_RULES: StrategyRule[] = [
  {
    key: 'morlesk_core',
    title: 'Morlesk Core',
    needs: CORE_MIN_BARS,
    entry: (s, i) => coreLayers(s, i).every((l) => l.passed),
    exit: (s, i) => coreExit(s, i),
  },
  {
    key: 'sma_cross',
    title: 'Trend following (50/200-day averages)',
    needs: 201,
    entry: (s, i) => above(s.sma50[i], s.sma200[i]) && !above(s.sma50[i - 1], s.sma200[i - 1]),
    exit: (s, i) => above(s.sma200[i], s.sma50[i]) && !above(s.sma200[i - 1], s.sma50[i - 1]),
  },
  {
    key: 'rsi_reversion',
    title: 'Buy the dip (RSI)',
    needs: 15,
    entry: (s, i) => (s.rsi[i] ?? 50) < 30,
    exit: (s, i) => (s.rsi[i] ?? 50) > 55,
  },
  {
    key: 'bollinger_breakout',
    title: 'Breakout (Bollinger Bands)',
    needs: 21,
    entry: (s, i) => above(s.closes[i], s.bbu[i]),
    exit: (s, i) => above(s.sma20[i], s.closes[i]),
  },
  {
    key: 'macd_momentum',
    title: 'Momentum (MACD)',
    needs: 35,
    entry: (s, i) => above(s.macd[i], s.macds[i]) && !above(s.macd[i - 1], s.macds[i - 1]),
    exit: (s, i) => above(s.macds[i], s.macd[i]) && !above(s.macds[i - 1], s.macd[i - 1]),
  },
];

function strategies(s: Series): StrategySignal[] {
  const i = s.closes.length - 1;
  const stop = round(s.closes[i]! - 2 * (s.atr[i] ?? s.closes[i]! * 0.03), 2);
  return STRATEGY_RULES.map((rule) =>
    s.closes.length < rule.needs
      ? { key: rule.key, title: rule.title, state: 'warming_up', entry_today: false, exit_today: false, stop_if_entered: null }
      : { key: rule.key, title: rule.title, state: null, entry_today: rule.entry(s, i), exit_today: rule.exit(s, i), stop_if_entered: stop },
  );
}

function coreFactors(s: Series, i: number): CoreReasoning['factors'] {
  const close = s.closes[i]!;
  const momentum = i >= 63 ? close / s.closes[i - 63]! - 1 : null;
  const upper = s.bbu[i];
  const lower = s.bbl[i];
  const strength = s.rsi[i];
  const recent = s.returns.slice(Math.max(0, i - 21), i);
  const longer = s.returns.slice(Math.max(0, i - YEAR), i);
  return {
    momentum: { value: momentum === null ? null : round(clamp(momentum / 0.15, -1, 1), 2), weight: 0.3 },
    trend: { value: s.sma200[i] == null ? null : round(clamp((close / s.sma200[i]! - 1) / 0.1, -1, 1), 2), weight: 0.25 },
    value: { value: upper == null || lower == null || upper === lower ? null : round(clamp(1 - (2 * (close - lower)) / (upper - lower), -1, 1), 2), weight: 0.15 },
    quality: { value: strength == null ? null : round(clamp((strength - 50) / 30, -1, 1), 2), weight: 0.15 },
    calm: { value: longer.length < 60 ? null : round(clamp(1 - stdev(recent) / stdev(longer), -1, 1), 2), weight: 0.15 },
  };
}

function factorScore(factors: CoreReasoning['factors']): number {
  return sum(Object.values(factors).map((f) => (f.value ?? 0) * f.weight));
}

function coreLayers(s: Series, i: number): CoreReasoning['layers'] {
  const close = s.closes[i]!;
  const window = s.returns.slice(Math.max(0, i - 63), i);
  const m = mean(window);
  const se = stdev(window) / Math.sqrt(Math.max(1, window.length));
  const t = se > 0 ? m / se : 0;
  const score = factorScore(coreFactors(s, i));
  const agreeing = [above(s.macd[i], s.macds[i]), above(close, s.sma20[i]), above(s.sma50[i], s.sma200[i])].filter(Boolean).length;
  const trendUp = above(close, s.sma200[i]) && above(s.sma50[i], s.sma200[i]);
  return [
    { layer: 'Trend', passed: trendUp, detail: `close ${close.toFixed(2)} vs 200-day average ${s.sma200[i]?.toFixed(2) ?? 'n/a'}; 50-day ${above(s.sma50[i], s.sma200[i]) ? 'above' : 'below'} 200-day` },
    { layer: 'Statistics', passed: t > 1, detail: `63-day drift t = ${t.toFixed(2)} (needs more than 1.00)` },
    { layer: 'Factor score', passed: score > 0.15, detail: `weighted score ${score.toFixed(2)} (needs more than 0.15)` },
    { layer: 'Agreement', passed: agreeing >= 2, detail: `${agreeing} of 3 signals agree (MACD over signal, close over 20-day, 50-day over 200-day)` },
    { layer: 'Past results', passed: pastSetupsPaid(s, i), detail: 'the same setup made money on average over the history before this bar' },
  ];
}

function pastSetupsPaid(s: Series, i: number): boolean {
  const outcomes: number[] = [];
  for (let j = 50; j + HORIZON <= i; j += HORIZON) if (setupHolds(s, j)) outcomes.push(s.closes[j + HORIZON]! / s.closes[j]! - 1);
  return outcomes.length >= 5 && mean(outcomes) > 0;
}

function coreExit(s: Series, i: number): boolean {
  return above(s.sma50[i], s.closes[i]) && above(s.macds[i], s.macd[i]);
}

function core(s: Series): CoreReasoning | undefined {
  const i = s.closes.length - 1;
  if (s.closes.length < CORE_MIN_BARS) return undefined;
  const layers = coreLayers(s, i);
  return { layers, factors: coreFactors(s, i), entry: layers.every((l) => l.passed), exit: coreExit(s, i) };
}

function stance(s: Series, tech: Technicals, tr: ReturnType<typeof trend>) {
  const evidence: string[] = [];
  let score = 0;
  const close = last(s.closes);
  if (tech.sma200 != null) {
    const up = close > tech.sma200;
    score += up ? 1 : -1;
    evidence.push(`Close ${close.toFixed(2)} is ${up ? 'above' : 'below'} the 200-day average (${tech.sma200.toFixed(2)}).`);
  }
  if (tech.sma50 != null && tech.sma200 != null) {
    const up = tech.sma50 > tech.sma200;
    score += up ? 1 : -1;
    evidence.push(`The 50-day average is ${up ? 'above' : 'below'} the 200-day average.`);
  }
  if (Math.abs(tr.t_stat) >= 2) {
    score += tr.t_stat > 0 ? 1 : -1;
    evidence.push(`The 63-day drift is statistically ${tr.t_stat > 0 ? 'positive' : 'negative'} (t = ${tr.t_stat.toFixed(1)}).`);
  } else {
    evidence.push(`The 63-day drift is not statistically clear (t = ${tr.t_stat.toFixed(1)}).`);
  }
  if (tech.macd != null && tech.macd_signal != null) {
    const up = tech.macd > tech.macd_signal;
    score += up ? 0.5 : -0.5;
    evidence.push(`MACD is ${up ? 'above' : 'below'} its signal line.`);
  }
  return {
    label: score >= 2 ? 'bullish' : score <= -2 ? 'bearish' : 'neutral',
    evidence,
    disclaimer: 'Signals describe the past price record. They are not advice and not a forecast.',
  };
}

function chartRows(s: Series): AnalysisChartRow[] {
  return s.bars.map((b, i) => ({
    t: b.t,
    o: b.o,
    h: b.h,
    l: b.l,
    c: b.c,
    v: b.v,
    sma20: roundOrNull(s.sma20[i]!, 2),
    sma50: roundOrNull(s.sma50[i]!, 2),
    sma200: roundOrNull(s.sma200[i]!, 2),
    bbu: roundOrNull(s.bbu[i]!, 2),
    bbl: roundOrNull(s.bbl[i]!, 2),
    rsi: roundOrNull(s.rsi[i]!, 2),
    macd: roundOrNull(s.macd[i]!, 4),
    macds: roundOrNull(s.macds[i]!, 4),
  }));
}

function dataQuality(bars: readonly Bar[]): string[] {
  const warnings: string[] = [];
  if (bars.length < HISTORY_BARS) warnings.push(`Only ${bars.length} daily bars of history; long-run figures are less reliable.`);
  const flat = bars.filter((b) => b.h === b.l).length;
  if (flat > 0) warnings.push(`${flat} bars have no range between high and low.`);
  return warnings;
}

/** A full analysis of `symbol` from `count` daily bars ending on the day of `endMs`. */
export function analyzeBars(symbol: string, count: number, endMs: number): StockAnalysisReport {
  const s = series(dailyBars(symbol, count, endMs));
  const market = series(dailyBars('SPY', count, endMs));
  const tech = technicals(s);
  const tr = trend(s);
  const vol = volatility(s);
  const closes = s.closes;
  const everyDay = closes.map((_, i) => i);
  const rise = riseShare(closes, everyDay, 21);
  const bucket = (pct: number) => (pct >= 67 ? 'high' : pct <= 33 ? 'low' : 'middle');
  const regimeBucket = bucket(vol.percentile_1y);
  const sameRegime = everyDay.filter((i) => {
    if (i < YEAR) return false;
    const window = s.returns.slice(i - 21, i);
    const now = annualVol(window);
    const past: number[] = [];
    for (let end = i - YEAR; end <= i; end += 5) past.push(annualVol(s.returns.slice(Math.max(0, end - 21), end)));
    return bucket((past.filter((v) => v <= now).length / past.length) * 100) === regimeBucket;
  });
  const inRegime = riseShare(closes, sameRegime, 21);
  const beta = symbol === 'SPY' ? { beta: 1, correlation: 1 } : betaAgainst(s.returns, market.returns);
  const label = vol.percentile_1y >= 80 ? 'high volatility' : tr.t_stat > 1 ? 'trending up' : tr.t_stat < -1 ? 'trending down' : 'range-bound';

  const report: StockAnalysisReport = {
    ok: true,
    symbol,
    bars: s.bars.length,
    as_of: last(s.bars).t,
    data_quality: { warnings: dataQuality(s.bars) },
    technicals: tech,
    stance: stance(s, tech, tr),
    regime: { label, vol_percentile: vol.percentile_1y },
    trend: tr,
    volatility: vol,
    probability: {
      ...(rise ? { p_up: round(rise.p, 4), ci95: [round(rise.low, 4), round(rise.high, 4)] as [number, number] } : {}),
      caveat: 'How often this stock rose over 21 trading days in its own history. It describes the past, not the future.',
    },
    chart: chartRows(s),
    support_resistance: supportResistance(s),
    strategies: strategies(s),
    anomalies: anomalies(s),
    distribution: distribution(s),
    garch: garch(s),
    autocorrelation: autocorrelation(s.returns),
    beta,
    probability_in_regime:
      inRegime && inRegime.count >= 60
        ? { p_up: round(inRegime.p, 4), conditioned_on: `${regimeBucket} volatility`, note: `${inRegime.count} past days in the same regime` }
        : { conditioned_on: `${regimeBucket} volatility`, note: 'Too few past days in this regime to count.' },
  };
  const h = hurst(s.returns);
  if (h !== undefined) report.hurst = h;
  const t = thinking(s);
  if (t) report.thinking = t;
  const c = core(s);
  if (c) report.core = c;
  return report;
}

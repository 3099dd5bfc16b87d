// The stock analysis behind Check a stock and Home: every figure is computed from the symbol's
// made-up history and its indicator lines, so the numbers agree with each other, with the chart
// and with every other page (the RSI tile is the last point of the RSI line, the layered decision
// is the one the bot trades by, and so on). Plain arithmetic only: no Node modules, so the page
// benchmark can build an analysis in the browser too.
import type {
  AnalysisChartRow,
  Anomaly,
  GarchModel,
  PriceLevelStat,
  ReturnDistribution,
  StockAnalysis,
  StockAnalysisReport,
  StrategySignal,
  Technicals,
  TradeThinking,
} from '../../../contract';
import { coreReasoning, driftT, setupHolds } from './core';
import { recentVol, type Series } from './indicators';
import { knownTicker, seriesOf, type Bar } from './market';
import { annualVol, clamp, mean, normalCdf, percentile, round, stdev, sum, TRADING_DAYS as YEAR } from './stats';
import { DAILY_STRATEGIES, signals, stopBelow } from './strategies';

/** About five years of weekdays: the window the analysis shows and measures. */
export const HISTORY_BARS = 1260;
const HORIZON = 10;

const quantile = (xs: readonly number[], q: number) => percentile([...xs].sort((a, b) => a - b), q * 100);
const median = (xs: readonly number[]) => quantile(xs, 0.5);
const last = <T>(xs: readonly T[]): T => xs[xs.length - 1]!;

function roundOrNull(x: number | null | undefined, digits: number): number | null {
  return x == null || !Number.isFinite(x) ? null : round(x, digits);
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

// ---------------------------------------------------------------------------
// The parts of the analysis.

function technicals(s: View): Technicals {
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

function volatility(s: View) {
  const r = s.returns;
  let variance = r.length ? r[0]! ** 2 : 0;
  for (const x of r) variance = 0.94 * variance + 0.06 * x * x;
  const recentBars = s.bars.slice(-21);
  const parkinson = Math.sqrt((mean(recentBars.map((b) => Math.log(b.h / b.l) ** 2)) / (4 * Math.LN2)) * YEAR);
  const current = recentVol(s.lines, 21);
  const history: number[] = [];
  for (let end = Math.max(21, r.length - YEAR); end <= r.length; end++) history.push(annualVol(r.slice(end - 21, end)));
  const percentile = history.length ? (history.filter((v) => v <= current).length / history.length) * 100 : 50;
  return {
    realized_21d: round(current, 4),
    realized_63d: round(recentVol(s.lines, 63), 4),
    ewma: round(Math.sqrt(variance * YEAR), 4),
    parkinson_21d: round(parkinson, 4),
    percentile_1y: round(percentile, 0),
  };
}

/** The 63-day drift: its t-statistic is the one the layered decision's statistics layer reads. */
function trend(s: View) {
  const i = s.closes.length - 1;
  const t = driftT(s.lines)[i]!;
  const drift = s.lines.returnMean(63)[i] ?? 0;
  return { drift_annual: round(drift * YEAR, 4), t_stat: round(t, 2), p_value: round(2 * (1 - normalCdf(Math.abs(t))), 3) };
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

function supportResistance(s: View): { support: PriceLevelStat[]; resistance: PriceLevelStat[]; method: string } {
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

function anomalies(s: View): { items: Anomaly[]; method: string } {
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

function distribution(s: View): ReturnDistribution {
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
function garch(s: View): GarchModel {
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

function thinking(s: View): TradeThinking | undefined {
  const n = s.closes.length;
  if (n < 120) return undefined;
  const forward = (i: number) => s.closes[i + HORIZON]! / s.closes[i]! - 1;
  const all: number[] = [];
  for (let i = 50; i + HORIZON < n; i++) all.push(forward(i));
  const outcomes: number[] = [];
  for (let i = 50; i + HORIZON < n; ) {
    if (setupHolds(s.lines, i)) {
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
  const signal = setupHolds(s.lines, n - 1);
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

/** Each daily strategy's signal on the latest bar, by the rules the bot and the backtests trade. */
function strategies(s: View): StrategySignal[] {
  const i = s.closes.length - 1;
  return DAILY_STRATEGIES.map((rule) => {
    if (s.closes.length < rule.warmup) return { key: rule.key, title: rule.title, state: 'warming_up', entry_today: false, exit_today: false, stop_if_entered: null };
    const { enter, exit } = signals(rule, s.lines, {});
    return { key: rule.key, title: rule.title, state: null, entry_today: enter[i]!, exit_today: exit[i]!, stop_if_entered: stopBelow(rule, s.lines, i) };
  });
}

function stance(s: View, tech: Technicals, tr: ReturnType<typeof trend>) {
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

function chartRows(s: View): AnalysisChartRow[] {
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

/** The lines of a history the analysis reads, under the names it uses. */
interface View {
  lines: Series;
  bars: readonly Bar[];
  closes: number[];
  /** returns[k] is the change into bar k + 1. */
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

function view(s: Series): View {
  const { upper, lower } = s.bollinger();
  return {
    lines: s,
    bars: s.bars,
    closes: s.closes,
    returns: s.closes.slice(1).map((c, i) => c / s.closes[i]! - 1),
    sma20: s.sma(20),
    sma50: s.sma(50),
    sma200: s.sma(200),
    bbu: upper,
    bbl: lower,
    rsi: s.rsi(14),
    ema12: s.ema(12),
    ema26: s.ema(26),
    macd: s.macd(),
    macds: s.macdSignal(),
    atr: s.atr(14),
  };
}

/** A full analysis of a symbol over the last HISTORY_BARS bars of its history (fewer for a recent listing). */
export function analyzeSeries(symbol: string, history: Series, marketHistory: Series): StockAnalysisReport {
  const s = view(history.tail(HISTORY_BARS));
  const market = view(marketHistory.tail(s.bars.length));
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
  const c = coreReasoning(s.lines, s.closes.length - 1);
  if (c) report.core = c;
  return report;
}

export function stockAnalysis(text: string, nowMs: number): StockAnalysis {
  const ticker = knownTicker(text);
  if (ticker === null) {
    const shown = text.trim().slice(0, 24);
    return { ok: false, note: `No price data for "${shown}". Check the ticker (US stocks, such as AAPL or BRK.B).` };
  }
  return analyzeSeries(ticker, seriesOf(ticker, nowMs), seriesOf('SPY', nowMs));
}

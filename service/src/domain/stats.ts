// Statistics every feature computes the same way: the analysis, the backtests, the account
// figures and the results. Plain arithmetic only, so the page benchmark can run it in a browser.

export const TRADING_DAYS = 252;

export const sum = (xs: readonly number[]) => xs.reduce((a, b) => a + b, 0);
export const mean = (xs: readonly number[]) => (xs.length ? sum(xs) / xs.length : 0);

/** Sample standard deviation; 0 with fewer than two values. */
export function stdev(xs: readonly number[]): number {
  if (xs.length < 2) return 0;
  const m = mean(xs);
  return Math.sqrt(sum(xs.map((x) => (x - m) ** 2)) / (xs.length - 1));
}

/** Annualised volatility of daily returns. */
export function annualVol(returns: readonly number[]): number {
  return stdev(returns) * Math.sqrt(TRADING_DAYS);
}

/** t-statistic of the mean; null with fewer than two values or no spread. */
export function tStat(xs: readonly number[]): number | null {
  const sd = stdev(xs);
  return xs.length >= 2 && sd > 0 ? mean(xs) / (sd / Math.sqrt(xs.length)) : null;
}

/** The standard normal distribution function (Abramowitz and Stegun 7.1.26 through erf, good to about 1e-7). */
export function normalCdf(z: number): number {
  const x = Math.abs(z) / Math.SQRT2;
  const t = 1 / (1 + 0.3275911 * x);
  const erf = 1 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * Math.exp(-x * x);
  return z >= 0 ? (1 + erf) / 2 : (1 - erf) / 2;
}

/** The inverse of the standard normal distribution function (Acklam's approximation). */
export function normalQuantile(p: number): number {
  const a = [-39.69683028665376, 220.9460984245205, -275.9285104469687, 138.357751867269, -30.66479806614716, 2.506628277459239];
  const b = [-54.47609879822406, 161.5858368580409, -155.6989798598866, 66.80131188771972, -13.28068155288572];
  const c = [-0.007784894002430293, -0.3223964580411365, -2.400758277161838, -2.549732539343734, 4.374664141464968, 2.938163982698783];
  const d = [0.007784695709041462, 0.3224671290700398, 2.445134137142996, 3.754408661907416];
  const lo = 0.02425;
  if (p <= 0) return -Infinity;
  if (p >= 1) return Infinity;
  if (p < lo) {
    const q = Math.sqrt(-2 * Math.log(p));
    return (((((c[0]! * q + c[1]!) * q + c[2]!) * q + c[3]!) * q + c[4]!) * q + c[5]!) / ((((d[0]! * q + d[1]!) * q + d[2]!) * q + d[3]!) * q + 1);
  }
  if (p > 1 - lo) return -normalQuantile(1 - p);
  const q = p - 0.5;
  const r = q * q;
  return ((((((a[0]! * r + a[1]!) * r + a[2]!) * r + a[3]!) * r + a[4]!) * r + a[5]!) * q) / (((((b[0]! * r + b[1]!) * r + b[2]!) * r + b[3]!) * r + b[4]!) * r + 1);
}

/** Percentile by linear interpolation of sorted values; p in [0, 100]. */
export function percentile(sorted: readonly number[], p: number): number {
  if (sorted.length === 0) return 0;
  const at = (p / 100) * (sorted.length - 1);
  const lo = Math.floor(at);
  const hi = Math.min(lo + 1, sorted.length - 1);
  return sorted[lo]! + (sorted[hi]! - sorted[lo]!) * (at - lo);
}

export function pearson(a: readonly number[], b: readonly number[]): number | null {
  const n = Math.min(a.length, b.length);
  if (n < 2) return null;
  const ma = mean(a.slice(0, n));
  const mb = mean(b.slice(0, n));
  let sab = 0;
  let saa = 0;
  let sbb = 0;
  for (let i = 0; i < n; i++) {
    sab += (a[i]! - ma) * (b[i]! - mb);
    saa += (a[i]! - ma) ** 2;
    sbb += (b[i]! - mb) ** 2;
  }
  return saa > 0 && sbb > 0 ? sab / Math.sqrt(saa * sbb) : null;
}

/** Spearman's rank correlation; null when either side has no spread. */
export function rankCorrelation(a: readonly number[], b: readonly number[]): number | null {
  const ranks = (xs: readonly number[]) => {
    const order = xs.map((x, i) => [x, i] as const).sort((p, q) => p[0] - q[0]);
    const r = new Array<number>(xs.length);
    for (let k = 0; k < order.length; ) {
      let j = k;
      while (j + 1 < order.length && order[j + 1]![0] === order[k]![0]) j++;
      for (let m = k; m <= j; m++) r[order[m]![1]] = (k + j) / 2 + 1;
      k = j + 1;
    }
    return r;
  };
  return pearson(ranks(a), ranks(b));
}

/** Day-to-day returns of a series of values; a step from nothing counts as no return. */
export function dailyReturns(values: readonly number[]): number[] {
  const out: number[] = [];
  for (let i = 1; i < values.length; i++) out.push(values[i - 1]! > 0 ? values[i]! / values[i - 1]! - 1 : 0);
  return out;
}

/** Drawdown from the running peak at each point: zero or a negative fraction. */
export function drawdowns(equity: readonly number[]): number[] {
  let peak = -Infinity;
  return equity.map((e) => {
    peak = Math.max(peak, e);
    return peak > 0 ? e / peak - 1 : 0;
  });
}

/** The deepest drawdown and how many points it stayed under its peak (to recovery or the end). */
export function maxDrawdown(equity: readonly number[]): { depth: number; days: number } {
  const dd = drawdowns(equity);
  let trough = 0;
  dd.forEach((d, i) => {
    if (d < dd[trough]!) trough = i;
  });
  if (dd.length === 0 || dd[trough]! >= 0) return { depth: 0, days: 0 };
  let start = trough;
  while (start > 0 && dd[start - 1]! < 0) start--;
  let end = trough;
  while (end < dd.length && dd[end]! < 0) end++;
  return { depth: dd[trough]!, days: end - start };
}

/** Annualised Sharpe ratio of daily returns; 0 without spread. */
export function sharpe(returns: readonly number[]): number {
  const sd = stdev(returns);
  return sd > 0 ? (mean(returns) / sd) * Math.sqrt(TRADING_DAYS) : 0;
}

export function sortino(returns: readonly number[]): number {
  if (returns.length === 0) return 0;
  const downside = Math.sqrt(mean(returns.map((r) => Math.min(r, 0) ** 2)));
  return downside > 0 ? (mean(returns) / downside) * Math.sqrt(TRADING_DAYS) : 0;
}

/**
 * The probability that the true Sharpe ratio is above `benchmarkSr` (per bar), allowing for the
 * skew and fat tails of the sample.
 */
export function probabilisticSharpe(returns: readonly number[], benchmarkSr = 0): number {
  const n = returns.length;
  const sd = stdev(returns);
  if (n < 3 || sd === 0) return 0;
  const m = mean(returns);
  const sr = m / sd;
  const skew = mean(returns.map((r) => ((r - m) / sd) ** 3));
  const kurt = mean(returns.map((r) => ((r - m) / sd) ** 4));
  const spread = 1 - skew * sr + ((kurt - 1) / 4) * sr * sr;
  return normalCdf(((sr - benchmarkSr) * Math.sqrt(n - 1)) / Math.sqrt(Math.max(spread, 1e-9)));
}

/** The Sharpe ratio (per bar) that the best of `trials` tries of a worthless rule would reach by luck. */
export function luckySharpe(trials: number, n: number): number {
  if (trials <= 1 || n < 2) return 0;
  const gamma = 0.5772156649;
  const expectedMax = (1 - gamma) * normalQuantile(1 - 1 / trials) + gamma * normalQuantile(1 - 1 / (trials * Math.E));
  return expectedMax / Math.sqrt(n - 1);
}

export const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

export const round = (x: number, digits: number) => {
  const f = 10 ** digits;
  return Math.round(x * f) / f + 0;
};
export const round2 = (x: number) => round(x, 2);
export const round4 = (x: number) => round(x, 4);

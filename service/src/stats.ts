// Small statistics and the indicators the analysis, the backtester and the account figures all
// compute the same way. Plain arithmetic only, so the page benchmark can run it in the browser.

export const sum = (xs: readonly number[]) => xs.reduce((a, b) => a + b, 0);
export const mean = (xs: readonly number[]) => (xs.length ? sum(xs) / xs.length : 0);

/** Sample standard deviation; 0 with fewer than two values. */
export function stdev(xs: readonly number[]): number {
  if (xs.length < 2) return 0;
  const m = mean(xs);
  return Math.sqrt(sum(xs.map((x) => (x - m) ** 2)) / (xs.length - 1));
}

/** The standard normal distribution function (Abramowitz and Stegun 7.1.26 through erf, good to about 1e-7). */
export function normalCdf(z: number): number {
  const x = Math.abs(z) / Math.SQRT2;
  const t = 1 / (1 + 0.3275911 * x);
  const erf = 1 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * Math.exp(-x * x);
  return z >= 0 ? (1 + erf) / 2 : (1 - erf) / 2;
}

// ---------------------------------------------------------------------------
// Indicators over a whole series: one value per bar, null until a window is full.

export function sma(values: readonly number[], n: number): (number | null)[] {
  let running = 0;
  return values.map((v, i) => {
    running += v;
    if (i >= n) running -= values[i - n]!;
    return i >= n - 1 ? running / n : null;
  });
}

/** Standard deviation over the last n values (population). */
export function rollingStd(values: readonly number[], n: number): (number | null)[] {
  return values.map((_, i) => {
    if (i < n - 1) return null;
    const window = values.slice(i - n + 1, i + 1);
    const m = mean(window);
    return Math.sqrt(mean(window.map((x) => (x - m) ** 2)));
  });
}

/** Wilder's RSI. */
export function rsi(closes: readonly number[], n = 14): (number | null)[] {
  const out: (number | null)[] = closes.map(() => null);
  let gain = 0;
  let loss = 0;
  for (let i = 1; i < closes.length; i++) {
    const change = closes[i]! - closes[i - 1]!;
    const up = Math.max(change, 0);
    const down = Math.max(-change, 0);
    if (i <= n) {
      gain += up / n;
      loss += down / n;
      if (i < n) continue;
    } else {
      gain = (gain * (n - 1) + up) / n;
      loss = (loss * (n - 1) + down) / n;
    }
    out[i] = loss === 0 ? 100 : 100 - 100 / (1 + gain / loss);
  }
  return out;
}

// Every indicator, written once. A line holds one value per bar, null until its window is full.
// `Series` keeps the lines of one price history, each computed once and shared by whoever reads
// it: the analysis, the screener, the strategies' rules, the backtests and the bot's decisions.
import type { HistoryBar } from '../../../contract';
import { annualVol, mean } from './stats';

export type Line = (number | null)[];

export function sma(values: readonly number[], n: number): Line {
  let running = 0;
  return values.map((v, i) => {
    running += v;
    if (i >= n) running -= values[i - n]!;
    return i >= n - 1 ? running / n : null;
  });
}

/** Seeded with the mean of its first n values, so it starts where its window fills; gaps before that are skipped. */
export function ema(values: readonly (number | null)[], n: number): Line {
  const k = 2 / (n + 1);
  let prev: number | null = null;
  const seed: number[] = [];
  return values.map((v) => {
    if (v === null) return null;
    if (prev === null) {
      seed.push(v);
      if (seed.length < n) return null;
      prev = mean(seed);
      return prev;
    }
    prev = v * k + prev * (1 - k);
    return prev;
  });
}

/**
 * Standard deviation over the last n values with the population divisor: the width of Bollinger
 * bands by their usual definition (the statistics elsewhere use the sample divisor of `stdev`).
 */
export function bandStd(values: readonly number[], n: number): Line {
  const { sd } = rollingMoments(values, n);
  // The sample deviation turned back into the population one.
  return sd.map((x) => (x === null ? null : x * Math.sqrt((n - 1) / n)));
}

/** Wilder's relative strength index. */
export function rsi(closes: readonly number[], n = 14): Line {
  const out: Line = closes.map(() => null);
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
    out[i] = loss === 0 ? (gain === 0 ? 50 : 100) : 100 - 100 / (1 + gain / loss);
  }
  return out;
}

/** Wilder's average true range. */
export function atr(bars: readonly HistoryBar[], n = 14): Line {
  const out: Line = bars.map(() => null);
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

/** The highest of the n values before each one (the bar itself excluded). */
export function priorMax(values: readonly number[], n: number): Line {
  return values.map((_, i) => (i < n ? null : Math.max(...values.slice(i - n, i))));
}

/** The lowest of the n values before each one (the bar itself excluded). */
export function priorMin(values: readonly number[], n: number): Line {
  return values.map((_, i) => (i < n ? null : Math.min(...values.slice(i - n, i))));
}

/**
 * The mean and sample standard deviation of the last n values at each point, by running sums;
 * null while any of them is missing.
 */
function rollingMoments(values: readonly (number | null)[], n: number): { mean: Line; sd: Line } {
  const means: Line = [];
  const sds: Line = [];
  let total = 0;
  let squares = 0;
  let run = 0;
  values.forEach((x, i) => {
    if (x === null) {
      [total, squares, run] = [0, 0, 0];
    } else {
      total += x;
      squares += x * x;
      run += 1;
      if (run > n) {
        const gone = values[i - n]!;
        total -= gone;
        squares -= gone * gone;
        run = n;
      }
    }
    const full = run === n;
    means.push(full ? total / n : null);
    sds.push(full && n > 1 ? Math.sqrt(Math.max(0, (squares - (total * total) / n) / (n - 1))) : null);
  });
  return { mean: means, sd: sds };
}

/**
 * The lines of one daily price history. A series cut from a longer one (`tail`) reads its lines
 * from the longer one, so a value on a day is the same however much of the history is shown.
 */
export class Series {
  readonly closes: number[];
  private readonly lines = new Map<string, unknown>();
  private days: Map<string, number> | null = null;

  constructor(
    readonly bars: readonly HistoryBar[],
    private readonly base: Series | null = null,
    private readonly offset = 0,
  ) {
    this.closes = bars.map((b) => b.c);
  }

  get length(): number {
    return this.bars.length;
  }

  /** The last `count` bars, with every line as the whole history gives it. */
  tail(count: number): Series {
    const from = Math.max(0, this.bars.length - count);
    return new Series(this.bars.slice(from), this.base ?? this, this.offset + from);
  }

  /**
   * A line computed once for the whole history; rules and figures built on the indicators use it
   * too. `compute` reads only the series it is handed, which is the whole history.
   */
  derived<T>(key: string, compute: (s: Series) => T[]): T[] {
    if (this.base) return this.base.derived(key, compute).slice(this.offset, this.offset + this.bars.length);
    let line = this.lines.get(key) as T[] | undefined;
    if (!line) {
      line = compute(this);
      this.lines.set(key, line);
    }
    return line;
  }

  /** Where a day's bar stands, or -1. */
  indexOf(day: string): number {
    if (!this.days) this.days = new Map(this.bars.map((b, i) => [b.t, i]));
    return this.days.get(day) ?? -1;
  }

  sma(n: number): Line {
    return this.derived(`sma:${n}`, (s) => sma(s.closes, n));
  }

  ema(n: number): Line {
    return this.derived(`ema:${n}`, (s) => ema(s.closes, n));
  }

  rsi(n = 14): Line {
    return this.derived(`rsi:${n}`, (s) => rsi(s.closes, n));
  }

  atr(n = 14): Line {
    return this.derived(`atr:${n}`, (s) => atr(s.bars, n));
  }

  /** MACD line of the fast and slow averages, and its signal line. */
  macd(fast = 12, slow = 26): Line {
    return this.derived(`macd:${fast}:${slow}`, (s) => {
      const f = s.ema(fast);
      const l = s.ema(slow);
      return f.map((v, i) => (v === null || l[i] == null ? null : v - l[i]!));
    });
  }

  macdSignal(fast = 12, slow = 26, signal = 9): Line {
    return this.derived(`macds:${fast}:${slow}:${signal}`, (s) => ema(s.macd(fast, slow), signal));
  }

  bollinger(n = 20, width = 2): { upper: Line; lower: Line } {
    const band = (sign: number) =>
      this.derived(`bb:${n}:${width}:${sign}`, (s) => {
        const sd = s.derived(`bandstd:${n}`, (x) => bandStd(x.closes, n));
        return s.sma(n).map((m, i) => (m === null ? null : m + sign * width * sd[i]!));
      });
    return { upper: band(1), lower: band(-1) };
  }

  priorHigh(n: number): Line {
    return this.derived(`hi:${n}`, (s) => priorMax(s.bars.map((b) => b.h), n));
  }

  priorLow(n: number): Line {
    return this.derived(`lo:${n}`, (s) => priorMin(s.bars.map((b) => b.l), n));
  }

  /** Each bar's return from the close before; none for the first. */
  returns(): Line {
    return this.derived('ret', (s) => s.closes.map((c, i) => (i === 0 ? null : c / s.closes[i - 1]! - 1)));
  }

  /** Mean and sample standard deviation of the last n returns. */
  returnMean(n: number): Line {
    return this.derived(`retmean:${n}`, (s) => rollingMoments(s.returns(), n).mean);
  }

  returnStdev(n: number): Line {
    return this.derived(`retsd:${n}`, (s) => rollingMoments(s.returns(), n).sd);
  }

  /** The return over the last n bars. */
  change(n: number): Line {
    return this.derived(`chg:${n}`, (s) => s.closes.map((c, i) => (i < n ? null : c / s.closes[i - n]! - 1)));
  }
}

/** Annualised volatility of the last n daily returns of a history: the analysis and the screener both show it. */
export function recentVol(s: Series, n: number): number {
  const closes = s.closes.slice(-(n + 1));
  return annualVol(closes.slice(1).map((c, i) => c / closes[i]! - 1));
}

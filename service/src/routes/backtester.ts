// The stand-in's backtester: simple daily-bar rules traded on made-up prices, and the
// statistics a person needs to judge the result. Shared by the strategy lab and the Sim Lab.
import type { BacktestMetrics, BacktestTrade, BenchmarkMetrics, EdgeVerdict } from '../../../contract';
import { mean, normalCdf, sma, stdev } from '../stats';
import type { Bar } from '../synthetic';

export const TRADING_DAYS = 252;

// ---------------------------------------------------------------------------
// Indicators. Each gives one value per bar, null until it has enough history.

/** Seeded with the first value, so fast and slow averages can be compared from the first bar. */
export function ema(values: readonly number[], n: number): number[] {
  const k = 2 / (n + 1);
  const out: number[] = [];
  values.forEach((v, i) => out.push(i === 0 ? v : v * k + out[i - 1]! * (1 - k)));
  return out;
}

/** Average true range (simple mean of the true ranges). */
export function atr(bars: readonly Bar[], n: number): (number | null)[] {
  const ranges = bars.map((b, i) => {
    const prev = i > 0 ? bars[i - 1]!.c : b.c;
    return Math.max(b.h - b.l, Math.abs(b.h - prev), Math.abs(b.l - prev));
  });
  return sma(ranges, n);
}

/** The highest of the n values before each one (the bar itself excluded). */
export function priorMax(values: readonly number[], n: number): (number | null)[] {
  return values.map((_, i) => (i < n ? null : Math.max(...values.slice(i - n, i))));
}

export function priorMin(values: readonly number[], n: number): (number | null)[] {
  return values.map((_, i) => (i < n ? null : Math.min(...values.slice(i - n, i))));
}

// ---------------------------------------------------------------------------
// Trading.

/** What a rule says at each close: buy tomorrow when flat, sell tomorrow when holding. */
export interface Signals {
  enter: boolean[];
  exit: boolean[];
}

export interface EngineOptions {
  capital: number;
  costBps: number;
  slippageBps: number;
  /** Percent of equity lost when a stop is hit. */
  riskPct: number;
  /** Stop distance in ATRs below the entry. */
  stopAtr: number;
  /** Profit target in ATRs above the entry; null for none. */
  targetAtr: number | null;
  /** The stop follows the close up. */
  trailing: boolean;
  /** Bars after which a position is sold for time. */
  maxHold: number;
  /** First and last-plus-one bar index traded; earlier bars only warm the indicators up. */
  start: number;
  end: number;
  /** Daily return earned by idle cash (parked in an index fund), per bar. */
  idleReturn?: readonly number[];
  /** False on bars when new buys are not allowed. */
  buyAllowed?: readonly boolean[];
}

export interface OpenPosition {
  symbol: string;
  qty: number;
  entryIndex: number;
  entryPx: number;
  stop: number;
  target: number | null;
  /** Unrealised result at the last close, after the entry's fee. */
  pnl: number;
}

export interface EngineResult {
  dates: string[];
  equity: number[];
  trades: (BacktestTrade & { bars: number })[];
  open: OpenPosition[];
  costs: number;
  /** Mean share of equity held in stocks, in percent units. */
  exposurePct: number;
}

const round2 = (x: number) => Math.round(x * 100) / 100;
const round4 = (x: number) => Math.round(x * 10000) / 10000 + 0;

/**
 * Trades every symbol with its rule from one account: signals at the close fill at the next
 * open, stops and targets fill inside the day (the stop first when a bar reaches both).
 * All symbols' bars share their dates.
 */
export function runEngine(market: Record<string, Bar[]>, signals: Record<string, Signals>, atrs: Record<string, (number | null)[]>, o: EngineOptions): EngineResult {
  const symbols = Object.keys(market);
  const first = market[symbols[0] ?? ''] ?? [];
  const slip = o.slippageBps / 10000;
  const fee = o.costBps / 10000;
  let cash = o.capital;
  let costs = 0;
  const positions = new Map<string, OpenPosition>();
  const pendingEntry = new Set<string>();
  const pendingExit = new Map<string, string>();
  const trades: EngineResult['trades'] = [];
  const equity: number[] = [];
  const dates: string[] = [];
  let exposureSum = 0;
  let lastEquity = o.capital;

  const close = (p: OpenPosition, i: number, rawPx: number, reason: string) => {
    const px = rawPx * (1 - slip);
    const notional = p.qty * px;
    const exitFee = notional * fee;
    costs += exitFee + p.qty * rawPx * slip;
    cash += notional - exitFee;
    const entryNotional = p.qty * p.entryPx;
    const pnl = notional - exitFee - entryNotional * (1 + fee);
    trades.push({
      symbol: p.symbol,
      entry_t: market[p.symbol]![p.entryIndex]!.t,
      exit_t: market[p.symbol]![i]!.t,
      qty: p.qty,
      entry_px: round2(p.entryPx),
      exit_px: round2(px),
      pnl: round2(pnl),
      ret: round4(pnl / entryNotional),
      reason,
      bars: i - p.entryIndex,
    });
    positions.delete(p.symbol);
  };

  for (let i = o.start; i < o.end; i++) {
    // Cash parked in the index fund moves with it.
    if (o.idleReturn && i > o.start) cash *= 1 + (o.idleReturn[i] ?? 0);

    for (const symbol of symbols) {
      const bar = market[symbol]![i]!;
      const p = positions.get(symbol);
      if (p) {
        const why = pendingExit.get(symbol);
        if (why) close(p, i, bar.o, why);
        else if (bar.l <= p.stop) close(p, i, Math.min(bar.o, p.stop), 'stop');
        else if (p.target !== null && bar.h >= p.target) close(p, i, Math.max(bar.o, p.target), 'target');
      } else if (pendingEntry.has(symbol)) {
        const a = atrs[symbol]![i - 1];
        if (a && a > 0) {
          const px = bar.o * (1 + slip);
          const perShareRisk = o.stopAtr * a;
          const cap = Math.min(lastEquity / Math.max(symbols.length, 1), cash / (1 + fee));
          const qty = Math.floor(Math.min((lastEquity * o.riskPct) / 100 / perShareRisk, cap / px));
          if (qty >= 1) {
            const entryFee = qty * px * fee;
            cash -= qty * px + entryFee;
            costs += entryFee + qty * bar.o * slip;
            positions.set(symbol, {
              symbol,
              qty,
              entryIndex: i,
              entryPx: px,
              stop: px - perShareRisk,
              target: o.targetAtr === null ? null : px + o.targetAtr * a,
              pnl: 0,
            });
          }
        }
      }
    }
    pendingEntry.clear();
    pendingExit.clear();

    let invested = 0;
    for (const p of positions.values()) {
      const c = market[p.symbol]![i]!.c;
      invested += p.qty * c;
      p.pnl = round2(p.qty * (c - p.entryPx) - p.qty * p.entryPx * fee);
    }
    lastEquity = cash + invested;
    equity.push(round2(lastEquity));
    dates.push(first[i]!.t);
    exposureSum += lastEquity > 0 ? invested / lastEquity : 0;

    if (i === o.end - 1) break;
    for (const symbol of symbols) {
      const p = positions.get(symbol);
      const s = signals[symbol]!;
      if (p) {
        if (o.trailing) {
          const a = atrs[symbol]![i];
          if (a) p.stop = Math.max(p.stop, market[symbol]![i]!.c - o.stopAtr * a);
        }
        if (s.exit[i]) pendingExit.set(symbol, 'signal');
        else if (i - p.entryIndex + 1 >= o.maxHold) pendingExit.set(symbol, 'time');
      } else if (s.enter[i] && (o.buyAllowed?.[i] ?? true)) {
        pendingEntry.add(symbol);
      }
    }
  }

  return {
    dates,
    equity,
    trades,
    open: [...positions.values()],
    costs: round2(costs),
    exposurePct: equity.length > 0 ? (exposureSum / equity.length) * 100 : 0,
  };
}

// ---------------------------------------------------------------------------
// Statistics.

export function dailyReturns(equity: readonly number[]): number[] {
  const out: number[] = [];
  for (let i = 1; i < equity.length; i++) out.push(equity[i - 1]! > 0 ? equity[i]! / equity[i - 1]! - 1 : 0);
  return out;
}

export function sharpe(returns: readonly number[]): number {
  const sd = stdev(returns);
  return sd > 0 ? (mean(returns) / sd) * Math.sqrt(TRADING_DAYS) : 0;
}

export function sortino(returns: readonly number[]): number {
  if (returns.length === 0) return 0;
  const downside = Math.sqrt(mean(returns.map((r) => Math.min(r, 0) ** 2)));
  return downside > 0 ? (mean(returns) / downside) * Math.sqrt(TRADING_DAYS) : 0;
}

/** Drawdown from the running peak at each point: zero or a negative fraction. */
export function drawdowns(equity: readonly number[]): number[] {
  let peak = -Infinity;
  return equity.map((e) => {
    peak = Math.max(peak, e);
    return peak > 0 ? e / peak - 1 : 0;
  });
}

/** The deepest drawdown and how many bars it stayed under its peak (to recovery or the end). */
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

export function edgeVerdict(m: { trades: number; psr: number; dsr: number; trials: number; total_return: number; max_drawdown: number }, benchmarkReturn: number | null): EdgeVerdict {
  const pct = (x: number) => `${(x * 100).toFixed(0)}%`;
  const reasons = [
    `${m.trades} closed trades`,
    `Probability that the Sharpe ratio is above zero: ${pct(m.psr)}`,
    m.trials > 1 ? `Deflated for ${m.trials} parameter sets tried: ${pct(m.dsr)}` : 'One parameter set tried, so nothing to deflate',
  ];
  if (benchmarkReturn !== null) {
    reasons.push(m.total_return >= benchmarkReturn ? 'Beat buying and holding the benchmark' : 'Trailed buying and holding the benchmark');
  }
  if (m.trades < 10) {
    return { level: 'none', summary: `Only ${m.trades} closed trades: far too few to tell skill from luck.`, reasons };
  }
  if (m.dsr >= 0.95 && m.trades >= 30) {
    return { level: 'evidence', summary: `After charging for every parameter set tried, a positive Sharpe ratio holds with ${pct(m.dsr)} confidence.`, reasons };
  }
  if (m.psr >= 0.8) {
    return { level: 'weak', summary: 'The result leans positive, but luck explains it about as well as skill.', reasons };
  }
  return { level: 'none', summary: 'The result is well within what luck alone produces.', reasons };
}

export function benchmarkMetrics(strategyEquity: readonly number[], benchEquity: readonly number[]): BenchmarkMetrics {
  const s = dailyReturns(strategyEquity);
  const b = dailyReturns(benchEquity);
  const mb = mean(b);
  const ms = mean(s);
  const varB = b.length > 1 ? b.reduce((a, x) => a + (x - mb) ** 2, 0) / (b.length - 1) : 0;
  const cov = b.length > 1 ? b.reduce((a, x, i) => a + (x - mb) * (s[i]! - ms), 0) / (b.length - 1) : 0;
  const beta = varB > 0 ? cov / varB : 0;
  const active = s.map((x, i) => x - b[i]!);
  const activeSd = stdev(active);
  const firstB = benchEquity[0] ?? 0;
  return {
    total_return: round4(firstB > 0 ? benchEquity[benchEquity.length - 1]! / firstB - 1 : 0),
    sharpe: round2(sharpe(b)),
    max_drawdown: round4(maxDrawdown(benchEquity).depth),
    beta: round2(beta),
    alpha_annual: round4((ms - beta * mb) * TRADING_DAYS),
    information_ratio: round2(activeSd > 0 ? (mean(active) / activeSd) * Math.sqrt(TRADING_DAYS) : 0),
  };
}

export interface MetricsInput {
  equity: readonly number[];
  trades: readonly (BacktestTrade & { bars: number })[];
  costs?: number;
  exposurePct: number;
  trials: number;
  benchmark?: readonly number[];
}

export function backtestMetrics({ equity, trades, costs, exposurePct, trials, benchmark }: MetricsInput): BacktestMetrics {
  const returns = dailyReturns(equity);
  const start = equity[0] ?? 0;
  const total = start > 0 ? equity[equity.length - 1]! / start - 1 : 0;
  const years = returns.length / TRADING_DAYS;
  const wins = trades.filter((t) => t.pnl > 0);
  const grossWin = wins.reduce((a, t) => a + t.pnl, 0);
  const grossLoss = -trades.filter((t) => t.pnl < 0).reduce((a, t) => a + t.pnl, 0);
  const exits: Record<string, number> = {};
  for (const t of trades) exits[t.reason] = (exits[t.reason] ?? 0) + 1;
  const dd = maxDrawdown(equity);
  const psr = probabilisticSharpe(returns);
  const dsr = trials > 1 ? probabilisticSharpe(returns, luckySharpe(trials, returns.length)) : psr;
  const bench = benchmark && benchmark.length === equity.length ? benchmarkMetrics(equity, benchmark) : undefined;
  const core = {
    total_return: round4(total),
    cagr: round4(years > 0 && total > -1 ? (1 + total) ** (1 / years) - 1 : 0),
    sharpe: round2(sharpe(returns)),
    sortino: round2(sortino(returns)),
    max_drawdown: round4(dd.depth),
    max_drawdown_days: dd.days,
    win_rate: round4(trades.length ? wins.length / trades.length : 0),
    trades: trades.length,
    profit_factor: grossLoss > 0 ? round2(grossWin / grossLoss) : null,
    avg_trade_return: round4(mean(trades.map((t) => t.ret))),
    avg_bars_held: Math.round(mean(trades.map((t) => t.bars)) * 10) / 10,
    psr: round4(psr),
    dsr: round4(dsr),
    trials,
    exposure_pct: Math.round(exposurePct * 10) / 10,
  };
  return {
    ...core,
    ...(costs === undefined ? {} : { costs_paid: costs }),
    exits,
    edge_verdict: edgeVerdict(core, bench ? bench.total_return : null),
    ...(bench ? { benchmark: bench } : {}),
  };
}

/** Percentile by linear interpolation of sorted values; p in [0, 100]. */
export function percentile(sorted: readonly number[], p: number): number {
  if (sorted.length === 0) return 0;
  const at = (p / 100) * (sorted.length - 1);
  const lo = Math.floor(at);
  const hi = Math.min(lo + 1, sorted.length - 1);
  return sorted[lo]! + (sorted[hi]! - sorted[lo]!) * (at - lo);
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

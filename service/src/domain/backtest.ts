// The one backtest engine: rules traded on daily bars from one account, and the statistics a
// person needs to judge the result. The strategy lab, the Sim Lab and the bot's out-of-sample
// gate all run it.
import type { BacktestMetrics, BacktestTrade, BenchmarkMetrics, EdgeVerdict, StrategyBacktest } from '../../../contract';
import type { Line, Series } from './indicators';
import { sma } from './indicators';
import { knownTicker, seriesOf, type Bar } from './market';
import {
  dailyReturns,
  luckySharpe,
  maxDrawdown,
  mean,
  probabilisticSharpe,
  round2,
  round4,
  sharpe,
  sortino,
  stdev,
  TRADING_DAYS,
} from './stats';
import { signals, strategyRule, type Params, type StrategyRule } from './strategies';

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

/**
 * Shares to buy: as many as make a stop cost `riskPct` of the equity, within the money `cap`
 * allows at the price. The bot sizes its own orders the same way.
 */
export function positionSize(o: { equity: number; riskPct: number; stopDistance: number; cap: number; price: number }): number {
  if (!(o.stopDistance > 0) || !(o.price > 0)) return 0;
  return Math.max(0, Math.floor(Math.min((o.equity * o.riskPct) / 100 / o.stopDistance, o.cap / o.price)));
}

/**
 * Trades every symbol with its rule from one account: signals at the close fill at the next
 * open, stops and targets fill inside the day (the stop first when a bar reaches both).
 * All symbols' bars share their dates.
 */
export function runEngine(market: Record<string, readonly Bar[]>, signalsOf: Record<string, Signals>, atrs: Record<string, Line>, o: EngineOptions): EngineResult {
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
          const qty = positionSize({ equity: lastEquity, riskPct: o.riskPct, stopDistance: perShareRisk, cap, price: px });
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
      const s = signalsOf[symbol]!;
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

export type RuleRunOptions = Omit<EngineOptions, 'stopAtr' | 'maxHold' | 'targetAtr' | 'trailing'> & Partial<Pick<EngineOptions, 'stopAtr' | 'targetAtr' | 'trailing'>>;

/** A rule with its parameters traded over histories that share their dates. */
export function runRule(rule: StrategyRule, params: Params, series: Record<string, Series>, o: RuleRunOptions): EngineResult {
  const each = <T>(f: (s: Series) => T) => Object.fromEntries(Object.entries(series).map(([symbol, s]) => [symbol, f(s)]));
  return runEngine(
    each((s) => s.bars),
    each((s) => signals(rule, s, params)),
    each((s) => s.atr(14)),
    { stopAtr: rule.stopAtr, maxHold: rule.maxHold, targetAtr: null, trailing: false, ...o },
  );
}

/** The market filter: the index above its 200-day average. */
export function marketRising(levels: readonly number[]): boolean[] {
  const average = sma(levels, 200);
  return levels.map((level, i) => average[i] != null && level > average[i]!);
}

/** The daily return of an index level, for cash parked in it. */
export function indexReturns(levels: readonly number[]): number[] {
  return levels.map((level, i) => (i === 0 ? 0 : level / levels[i - 1]! - 1));
}

// ---------------------------------------------------------------------------
// Statistics of a run.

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
  const varB = stdev(b) ** 2;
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

// ---------------------------------------------------------------------------
// The bot's out-of-sample gate.

/** The out-of-sample window: the last year of bars, never used to pick the rules. */
export const TEST_BARS = 252;
export const GATE = { minTrades: 10, maxDrawdown: 0.25, minPsr: 0.6 } as const;
/** The costs every bot backtest charges, per side. */
const BOT_COSTS = { costBps: 1, slippageBps: 5 };

export interface BotBacktestInput {
  kind: string;
  symbols: readonly string[];
  /** The strategy's own settings: bet size, parking idle cash, the market filter. */
  params: Params;
}

/**
 * The strategy's rule over the last year with its own bet size, idle cash and market filter,
 * charged the usual costs. The rules were not fitted to this window, so it is out of sample.
 */
export function botBacktest({ kind, symbols, params }: BotBacktestInput, nowMs: number): StrategyBacktest {
  const rule = strategyRule(kind);
  const tickers = [...new Set(symbols.map((s) => knownTicker(s)).filter((s): s is string => s !== null))];
  const index = seriesOf('SPY', nowMs);
  // Recent listings lack the year and its warm-up, and would not share the index's dates.
  const series = Object.fromEntries(tickers.map((t) => [t, seriesOf(t, nowMs)] as const).filter(([, s]) => s.length === index.length));
  const end = index.length;
  const start = end - TEST_BARS;
  const levels = index.closes;
  const run = rule && Object.keys(series).length > 0
    ? runRule(rule, params, series, {
        capital: 100_000,
        ...BOT_COSTS,
        riskPct: params.risk_per_trade_pct ?? 1,
        start,
        end,
        idleReturn: params.park_idle === 1 ? indexReturns(levels) : undefined,
        buyAllowed: params.market_filter === 1 ? marketRising(levels) : undefined,
      })
    : null;

  const returns = dailyReturns(run?.equity ?? []);
  const depth = -maxDrawdown(run?.equity ?? []).depth;
  const trades = run?.trades.length ?? 0;
  const psr = probabilisticSharpe(returns);
  const hold = mean(Object.values(series).map((s) => s.closes[end - 1]! / s.closes[start]! - 1));
  const reasons: string[] = [];
  if (!run) reasons.push('None of its stocks has enough price history to test.');
  if (trades < GATE.minTrades) reasons.push(`Only ${trades} trades in the test year; at least ${GATE.minTrades} are needed to judge it.`);
  if (depth > GATE.maxDrawdown) reasons.push(`It fell ${(depth * 100).toFixed(1)}% from a peak; at most ${GATE.maxDrawdown * 100}% is allowed.`);
  if (psr < GATE.minPsr) reasons.push(`The chance that its true Sharpe ratio is above zero is ${(psr * 100).toFixed(0)}%; at least ${GATE.minPsr * 100}% is needed.`);
  const total = run ? run.equity.at(-1)! / run.equity[0]! - 1 : 0;
  return {
    summary: {
      window: `Out of sample ${index.bars[start]?.t ?? ''} to ${index.bars[end - 1]?.t ?? ''}`,
      trades,
      total_return: round4(total),
      max_drawdown: round4(depth),
      sharpe: returns.length > 1 ? round2(sharpe(returns)) : null,
      psr: round4(psr),
      buy_and_hold_return: round4(hold),
      caveat: 'Simulated on daily bars: orders fill at the next open with 1 bp of fees and 5 bp of slippage a side. Real fills will differ.',
    },
    gate: { passed: reasons.length === 0, reasons },
  };
}

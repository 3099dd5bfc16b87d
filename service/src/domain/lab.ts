// The strategy lab: backtests, walk-forward, comparison, Monte Carlo and correlation, on the same
// made-up histories as every other feature, traded by the one engine.
import type {
  BacktestMetrics,
  BacktestRequest,
  BacktestResult,
  CorrelationResult,
  DataQuality,
  MonteCarloResult,
  StrategyComparison,
  WalkForwardResult,
} from '../../../contract';
import { HttpError } from '../errors';
import { backtestMetrics, runRule, type EngineResult } from './backtest';
import type { Series } from './indicators';
import { knownTicker, seriesOf } from './market';
import { seededRandom } from './random';
import { dailyReturns, drawdowns, maxDrawdown, pearson, percentile, rankCorrelation, round2, round4 } from './stats';
import { parameterGrid, strategyRule, withDefaults, type Params, type StrategyRule } from './strategies';

export const LAB_RANGES: Readonly<Record<string, number>> = { '1y': 252, '2y': 504, '5y_daily': 1260, '10y': 2520 };
const BENCHMARK = 'SPY';

const CAVEATS = [
  'Orders fill at the next day’s open, with the fees and slippage you entered on every side.',
  'Only today’s symbols are tested, so companies that failed along the way are missing (survivorship bias).',
  'Dividends, borrowing costs and taxes are left out.',
  'Past prices are one path out of many; the same rules can do very differently on the next.',
];

export function labRule(key: string): StrategyRule {
  const rule = strategyRule(key);
  if (!rule?.daily) throw new HttpError(422, `Unknown strategy: ${key}`);
  return rule;
}

/** The parameters a person typed, checked against the strategy's limits. */
function checkedParams(rule: StrategyRule, params: Params): Params {
  const problems: string[] = [];
  for (const [name, value] of Object.entries(params)) {
    const p = Object.hasOwn(rule.params, name) ? rule.params[name] : undefined;
    if (!p) problems.push(`${rule.title} has no parameter "${name}".`);
    else if (!(value >= p.min && value <= p.max)) problems.push(`${p.label} must be between ${p.min} and ${p.max}.`);
  }
  if (problems.length > 0) throw new HttpError(422, problems.join(' '));
  return withDefaults(rule, params);
}

interface LabMarket {
  symbols: string[];
  series: Record<string, Series>;
  benchmark: Series;
  quality: Record<string, DataQuality>;
  /** The tested bars: from `start` up to but not including `end`; the history before warms the rules up. */
  start: number;
  end: number;
}

/** The symbols as the service reads them: trimmed, upper-cased, each once. */
function marketFor(typed: readonly string[], range: string, nowMs: number): LabMarket {
  const benchmark = seriesOf(BENCHMARK, nowMs);
  const end = benchmark.length;
  const start = end - (LAB_RANGES[range] ?? 252);
  const quality: Record<string, DataQuality> = {};
  const symbols: string[] = [];
  const series: Record<string, Series> = {};
  for (const raw of typed) {
    const symbol = raw.trim().toUpperCase();
    if (symbol === '') continue;
    const entry = (quality[symbol] ??= { warnings: [] });
    const ticker = knownTicker(symbol);
    if (ticker === null) {
      if (entry.warnings.length === 0) entry.warnings.push('not a ticker this service knows; left out.');
      continue;
    }
    if (symbols.includes(ticker)) {
      if (!entry.warnings.includes('listed more than once; tested once.')) entry.warnings.push('listed more than once; tested once.');
      continue;
    }
    const s = seriesOf(ticker, nowMs);
    if (s.length !== end) {
      entry.warnings.push(`listed too recently: only ${s.length} daily bars; left out.`);
      continue;
    }
    symbols.push(ticker);
    series[ticker] = s;
    const cheap = s.closes.slice(start).filter((c) => c < 5).length;
    if (cheap > 0) entry.warnings.push(`closed below $5 on ${cheap} days; fills there are less reliable.`);
  }
  if (symbols.length === 0) throw new HttpError(422, { error: 'no_data' });
  return { symbols, series, benchmark, quality, start, end };
}

function run(rule: StrategyRule, params: Params, body: BacktestRequest, m: LabMarket, start: number, end: number): EngineResult {
  return runRule(rule, params, m.series, {
    capital: body.initial_capital,
    costBps: body.cost_bps,
    slippageBps: body.slippage_bps,
    riskPct: body.risk_per_trade_pct,
    start,
    end,
  });
}

/** The benchmark bought with the same capital over the same bars. */
function benchmarkEquity(m: LabMarket, capital: number, start: number, end: number): number[] {
  const first = m.benchmark.closes[start]!;
  return m.benchmark.closes.slice(start, end).map((c) => round2((capital * c) / first));
}

function metricsOf(result: EngineResult, m: LabMarket, capital: number, start: number, end: number, trials: number): BacktestMetrics {
  return backtestMetrics({
    equity: result.equity,
    trades: result.trades,
    costs: result.costs,
    exposurePct: result.exposurePct,
    trials,
    benchmark: benchmarkEquity(m, capital, start, end),
  });
}

function resultOf(title: string, result: EngineResult, m: LabMarket, capital: number, start: number, end: number, trials: number): BacktestResult {
  const bench = benchmarkEquity(m, capital, start, end);
  const dd = drawdowns(result.equity);
  return {
    title,
    window: { start: result.dates[0] ?? '', end: result.dates[result.dates.length - 1] ?? '' },
    metrics: metricsOf(result, m, capital, start, end, trials),
    equity_curve: result.dates.map((t, i) => ({ t, equity: result.equity[i]! })),
    benchmark_curve: result.dates.map((t, i) => ({ t, equity: bench[i]! })),
    drawdown_curve: result.dates.map((t, i) => ({ t, dd: round4(dd[i]!) })),
    trades: result.trades.map(({ bars: _bars, ...trade }) => trade),
    data_quality: m.quality,
    caveats: CAVEATS,
  };
}

const titleOf = (rule: StrategyRule, m: LabMarket) => `${rule.title} on ${m.symbols.join(', ')}`;

export function backtest(body: BacktestRequest, nowMs: number): BacktestResult {
  const rule = labRule(body.strategy);
  const params = checkedParams(rule, body.params);
  const m = marketFor(body.symbols, body.range, nowMs);
  return resultOf(titleOf(rule, m), run(rule, params, body, m, m.start, m.end), m, body.initial_capital, m.start, m.end, 1);
}

export function walkForward(body: BacktestRequest, nowMs: number): WalkForwardResult {
  const rule = labRule(body.strategy);
  const m = marketFor(body.symbols, body.range, nowMs);
  const span = m.end - m.start;
  const trainEnd = m.start + Math.floor(span * 0.6);
  const validationEnd = trainEnd + Math.floor(span * 0.2);
  const grid = parameterGrid(rule);
  const capital = body.initial_capital;

  const tried = grid.map((params) => {
    const train = run(rule, params, body, m, m.start, trainEnd);
    const validation = run(rule, params, body, m, trainEnd, validationEnd);
    return { params, train, validation, trainMetrics: metricsOf(train, m, capital, m.start, trainEnd, grid.length) };
  });
  const best = tried.reduce((a, b) => (b.trainMetrics.sharpe > a.trainMetrics.sharpe ? b : a));
  const test = run(rule, best.params, body, m, validationEnd, m.end);
  const testResult = resultOf(`${titleOf(rule, m)}, test period`, test, m, capital, validationEnd, m.end, grid.length);
  const spanOf = (r: EngineResult) => ({ start: r.dates[0] ?? '', end: r.dates[r.dates.length - 1] ?? '' });
  const rank = rankCorrelation(
    tried.map((t) => t.trainMetrics.sharpe),
    tried.map((t) => metricsOf(t.validation, m, capital, trainEnd, validationEnd, 1).sharpe),
  );
  return {
    segments: { train: spanOf(best.train), validation: spanOf(best.validation), test: spanOf(test) },
    train: { best: best.trainMetrics },
    validation: metricsOf(best.validation, m, capital, trainEnd, validationEnd, grid.length),
    out_of_sample: testResult.metrics,
    trials: grid.length,
    chosen_params: best.params,
    train_validation_rank_correlation: rank === null ? null : round2(rank),
    sharpe_degradation_train_to_test: round2(testResult.metrics.sharpe - best.trainMetrics.sharpe),
    method: `${grid.length} parameter sets tried on the oldest 60% of the history; the best by Sharpe ratio is checked on the next 20% (validation) and judged on the newest 20% (test), which no choice ever saw.`,
    test: testResult,
  };
}

export function compare(body: BacktestRequest, nowMs: number): StrategyComparison {
  const keys = body.strategies ?? [];
  if (keys.length < 2) throw new HttpError(422, 'Pick at least two strategies to compare.');
  const rules = keys.map(labRule);
  const m = marketFor(body.symbols, body.range, nowMs);
  const bench = benchmarkEquity(m, body.initial_capital, m.start, m.end);
  return {
    rows: rules.map((rule) => {
      const result = run(rule, withDefaults(rule, {}), body, m, m.start, m.end);
      return {
        strategy: rule.key,
        title: rule.title,
        equity_curve: result.dates.map((t, i) => ({ t, equity: result.equity[i]! })),
        metrics: metricsOf(result, m, body.initial_capital, m.start, m.end, rules.length),
      };
    }),
    benchmark_curve: m.benchmark.bars.slice(m.start, m.end).map((b, i) => ({ t: b.t, equity: bench[i]! })),
    note: `Every strategy runs with its default parameters on ${m.symbols.join(', ')}, with the same costs and window.`,
  };
}

const MIN_RESAMPLE_TRADES = 5;

export function monteCarlo(body: BacktestRequest, paths: number, nowMs: number): MonteCarloResult {
  const result = backtest(body, nowMs);
  const returns = dailyReturns(result.equity_curve.map((p) => p.equity));
  const method = `Bootstrap of the backtest's ${returns.length} daily returns, drawn with replacement into ${paths} histories of the same length`;
  const single = { total_return: result.metrics.total_return };
  if (result.metrics.trades < MIN_RESAMPLE_TRADES || returns.length < 2) {
    return {
      monte_carlo: { paths, note: `Only ${result.metrics.trades} closed trades: too few to resample. Try a longer history or more symbols.`, method },
      metrics: single,
    };
  }
  const random = seededRandom(`mc:${JSON.stringify(body)}:${paths}`);
  const totals: number[] = [];
  const depths: number[] = [];
  const path = new Array<number>(returns.length + 1);
  for (let k = 0; k < paths; k++) {
    path[0] = 1;
    for (let i = 0; i < returns.length; i++) path[i + 1] = path[i]! * (1 + returns[Math.floor(random() * returns.length)]!);
    totals.push(path[returns.length]! - 1);
    depths.push(maxDrawdown(path).depth);
  }
  totals.sort((a, b) => a - b);
  depths.sort((a, b) => a - b);
  const pct = (xs: number[], p: number) => round4(percentile(xs, p));
  return {
    monte_carlo: {
      paths,
      total_return: { p5: pct(totals, 5), p25: pct(totals, 25), p50: pct(totals, 50), p75: pct(totals, 75), p95: pct(totals, 95) },
      prob_loss: round4(totals.filter((t) => t < 0).length / paths),
      max_drawdown: { p5: pct(depths, 5), p50: pct(depths, 50) },
      method,
    },
    metrics: single,
  };
}

export function correlation(symbolsText: string, range: string, nowMs: number): CorrelationResult {
  const m = marketFor(symbolsText.split(','), range, nowMs);
  const returns = m.symbols.map((s) => dailyReturns(m.series[s]!.closes.slice(m.start, m.end)));
  const n = returns[0]?.length ?? 0;
  const method = 'Pearson correlation of daily close-to-close returns on the days all symbols traded';
  if (m.symbols.length < 2) {
    return { symbols: m.symbols, matrix: [[1]], mean_pairwise: null, n, method, note: 'Correlation needs at least two different symbols.' };
  }
  const matrix = returns.map((a, i) => returns.map((b, j) => (i === j ? 1 : round2(pearson(a, b) ?? 0))));
  const pairs: number[] = [];
  matrix.forEach((row, i) => row.forEach((r, j) => j > i && pairs.push(r)));
  return {
    symbols: m.symbols,
    matrix,
    mean_pairwise: round2(pairs.reduce((a, b) => a + b, 0) / pairs.length),
    n,
    method,
  };
}


// The strategy lab: the catalogue, backtests, walk-forward, comparison, Monte Carlo and
// correlation, all computed on the made-up daily bars so every run tells the same story.
import type { FastifyPluginAsync } from 'fastify';
import type {
  BacktestMetrics,
  BacktestRequest,
  BacktestResult,
  CorrelationResult,
  DataQuality,
  MonteCarloResult,
  StrategyCatalogue,
  StrategyComparison,
  WalkForwardResult,
} from '../../../contract';
import { HttpError } from '../errors';
import { requireUser } from '../guards';
import { dailyBars, seededRandom, type Bar } from '../synthetic';
import { backtestMetrics, dailyReturns, drawdowns, maxDrawdown, pearson, percentile, rankCorrelation, runEngine, atr, type EngineResult } from './backtester';
import { parameterGrid, STRATEGY_RULES, strategyRule, withDefaults, type StrategyRule } from './strategyRules';

export const RANGE_BARS: Record<string, number> = { '1y': 252, '2y': 504, '5y_daily': 1260, '10y': 2520 };
const BENCHMARK = 'SPY';
const MAX_SYMBOLS = 25;
const TICKER = /^[A-Z][A-Z0-9.-]{0,9}$/;
const ATR_DAYS = 14;

const CAVEATS = [
  'Orders fill at the next day’s open, with the fees and slippage you entered on every side.',
  'Only today’s symbols are tested, so companies that failed along the way are missing (survivorship bias).',
  'Dividends, borrowing costs and taxes are left out.',
  'Past prices are one path out of many; the same rules can do very differently on the next.',
];

const requestSchema = {
  type: 'object',
  required: ['strategy', 'symbols', 'range', 'initial_capital', 'cost_bps', 'slippage_bps', 'risk_per_trade_pct', 'params'],
  properties: {
    strategy: { type: 'string', maxLength: 64 },
    symbols: { type: 'array', maxItems: MAX_SYMBOLS, items: { type: 'string', maxLength: 32 } },
    range: { type: 'string', enum: Object.keys(RANGE_BARS) },
    initial_capital: { type: 'number', minimum: 1000, maximum: 1e12 },
    cost_bps: { type: 'number', minimum: 0, maximum: 100 },
    slippage_bps: { type: 'number', minimum: 0, maximum: 200 },
    risk_per_trade_pct: { type: 'number', minimum: 0.05, maximum: 5 },
    params: { type: 'object', additionalProperties: { type: 'number' } },
    strategies: { type: 'array', maxItems: STRATEGY_RULES.length, uniqueItems: true, items: { type: 'string', maxLength: 64 } },
  },
} as const;

const round2 = (x: number) => Math.round(x * 100) / 100;
const round4 = (x: number) => Math.round(x * 10000) / 10000 + 0;

function ruleOf(key: string): StrategyRule {
  const rule = strategyRule(key);
  if (!rule) throw new HttpError(422, `Unknown strategy: ${key}`);
  return rule;
}

/** The parameters a person typed, checked against the strategy's limits. */
function checkedParams(rule: StrategyRule, params: Record<string, number>): Record<string, number> {
  const problems: string[] = [];
  for (const [name, value] of Object.entries(params)) {
    const p = rule.definition.params[name];
    if (!p) problems.push(`${rule.definition.title} has no parameter "${name}".`);
    else if (!(value >= p.min && value <= p.max)) problems.push(`${p.label} must be between ${p.min} and ${p.max}.`);
  }
  if (problems.length > 0) throw new HttpError(422, problems.join(' '));
  return withDefaults(rule, params);
}

interface LabMarket {
  symbols: string[];
  bars: Record<string, Bar[]>;
  benchmark: Bar[];
  quality: Record<string, DataQuality>;
  /** Bars before this index only warm the indicators up. */
  start: number;
  end: number;
}

/** The symbols as the service reads them: trimmed, upper-cased, each once. */
function marketFor(typed: readonly string[], range: string, warmup: number, nowMs: number): LabMarket {
  const count = (RANGE_BARS[range] ?? 252) + warmup;
  const quality: Record<string, DataQuality> = {};
  const symbols: string[] = [];
  for (const raw of typed) {
    const symbol = raw.trim().toUpperCase();
    if (symbol === '') continue;
    const entry = (quality[symbol] ??= { warnings: [] });
    if (!TICKER.test(symbol)) {
      if (entry.warnings.length === 0) entry.warnings.push('not a ticker this service knows; left out.');
    } else if (symbols.includes(symbol)) {
      if (!entry.warnings.includes('listed more than once; tested once.')) entry.warnings.push('listed more than once; tested once.');
    } else {
      symbols.push(symbol);
    }
  }
  if (symbols.length === 0) throw new HttpError(422, { error: 'no_data' });
  const bars: Record<string, Bar[]> = {};
  for (const symbol of symbols) {
    bars[symbol] = dailyBars(symbol, count, nowMs);
    const cheap = bars[symbol].slice(warmup).filter((b) => b.c < 5).length;
    if (cheap > 0) quality[symbol]!.warnings.push(`closed below $5 on ${cheap} days; fills there are less reliable.`);
  }
  return { symbols, bars, benchmark: dailyBars(BENCHMARK, count, nowMs), quality, start: warmup, end: count };
}

function runRule(rule: StrategyRule, params: Record<string, number>, body: BacktestRequest, m: LabMarket, start: number, end: number): EngineResult {
  const signals = Object.fromEntries(m.symbols.map((s) => [s, rule.signals(m.bars[s]!, params)]));
  const atrs = Object.fromEntries(m.symbols.map((s) => [s, atr(m.bars[s]!, ATR_DAYS)]));
  return runEngine(m.bars, signals, atrs, {
    capital: body.initial_capital,
    costBps: body.cost_bps,
    slippageBps: body.slippage_bps,
    riskPct: body.risk_per_trade_pct,
    stopAtr: rule.stopAtr,
    targetAtr: null,
    trailing: false,
    maxHold: rule.maxHold,
    start,
    end,
  });
}

/** The benchmark bought with the same capital over the same bars. */
function benchmarkEquity(m: LabMarket, capital: number, start: number, end: number): number[] {
  const first = m.benchmark[start]!.c;
  return m.benchmark.slice(start, end).map((b) => round2((capital * b.c) / first));
}

function metricsOf(run: EngineResult, m: LabMarket, capital: number, start: number, end: number, trials: number): BacktestMetrics {
  return backtestMetrics({
    equity: run.equity,
    trades: run.trades,
    costs: run.costs,
    exposurePct: run.exposurePct,
    trials,
    benchmark: benchmarkEquity(m, capital, start, end),
  });
}

function resultOf(title: string, run: EngineResult, m: LabMarket, capital: number, start: number, end: number, trials: number): BacktestResult {
  const bench = benchmarkEquity(m, capital, start, end);
  const dd = drawdowns(run.equity);
  return {
    title,
    window: { start: run.dates[0] ?? '', end: run.dates[run.dates.length - 1] ?? '' },
    metrics: metricsOf(run, m, capital, start, end, trials),
    equity_curve: run.dates.map((t, i) => ({ t, equity: run.equity[i]! })),
    benchmark_curve: run.dates.map((t, i) => ({ t, equity: bench[i]! })),
    drawdown_curve: run.dates.map((t, i) => ({ t, dd: round4(dd[i]!) })),
    trades: run.trades.map(({ bars: _bars, ...trade }) => trade),
    data_quality: m.quality,
    caveats: CAVEATS,
  };
}

const titleOf = (rule: StrategyRule, m: LabMarket) => `${rule.definition.title} on ${m.symbols.join(', ')}`;

export function backtest(body: BacktestRequest, nowMs: number): BacktestResult {
  const rule = ruleOf(body.strategy);
  const params = checkedParams(rule, body.params);
  const m = marketFor(body.symbols, body.range, rule.definition.warmup_bars, nowMs);
  return resultOf(titleOf(rule, m), runRule(rule, params, body, m, m.start, m.end), m, body.initial_capital, m.start, m.end, 1);
}

export function walkForward(body: BacktestRequest, nowMs: number): WalkForwardResult {
  const rule = ruleOf(body.strategy);
  const m = marketFor(body.symbols, body.range, rule.definition.warmup_bars, nowMs);
  const span = m.end - m.start;
  const trainEnd = m.start + Math.floor(span * 0.6);
  const validationEnd = trainEnd + Math.floor(span * 0.2);
  const grid = parameterGrid(rule);
  const capital = body.initial_capital;

  const tried = grid.map((params) => {
    const train = runRule(rule, params, body, m, m.start, trainEnd);
    const validation = runRule(rule, params, body, m, trainEnd, validationEnd);
    return { params, train, validation, trainMetrics: metricsOf(train, m, capital, m.start, trainEnd, grid.length) };
  });
  const best = tried.reduce((a, b) => (b.trainMetrics.sharpe > a.trainMetrics.sharpe ? b : a));
  const test = runRule(rule, best.params, body, m, validationEnd, m.end);
  const testResult = resultOf(`${titleOf(rule, m)}, test period`, test, m, capital, validationEnd, m.end, grid.length);
  const span_ = (run: EngineResult) => ({ start: run.dates[0] ?? '', end: run.dates[run.dates.length - 1] ?? '' });
  const rank = rankCorrelation(
    tried.map((t) => t.trainMetrics.sharpe),
    tried.map((t) => metricsOf(t.validation, m, capital, trainEnd, validationEnd, 1).sharpe),
  );
  return {
    segments: { train: span_(best.train), validation: span_(best.validation), test: span_(test) },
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
  const rules = keys.map(ruleOf);
  const warmup = Math.max(...rules.map((r) => r.definition.warmup_bars));
  const m = marketFor(body.symbols, body.range, warmup, nowMs);
  const bench = benchmarkEquity(m, body.initial_capital, m.start, m.end);
  return {
    rows: rules.map((rule) => {
      const run = runRule(rule, withDefaults(rule, {}), body, m, m.start, m.end);
      return {
        strategy: rule.definition.key,
        title: rule.definition.title,
        equity_curve: run.dates.map((t, i) => ({ t, equity: run.equity[i]! })),
        metrics: metricsOf(run, m, body.initial_capital, m.start, m.end, rules.length),
      };
    }),
    benchmark_curve: m.benchmark.slice(m.start, m.end).map((b, i) => ({ t: b.t, equity: bench[i]! })),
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
  const m = marketFor(symbolsText.split(','), range, 0, nowMs);
  const returns = m.symbols.map((s) => dailyReturns(m.bars[s]!.map((b) => b.c)));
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

export const labRoutes: FastifyPluginAsync = async (app) => {
  const now = () => app.service.now();
  // Before the body is checked, so a caller who is not signed in learns only that.
  app.addHook('preValidation', async (request) => {
    requireUser(request);
  });

  app.get('/api/v1/quant/strategies', async (request): Promise<StrategyCatalogue> => {
    return { strategies: STRATEGY_RULES.map((r) => r.definition) };
  });

  app.post<{ Body: BacktestRequest }>('/api/v1/quant/backtest', { schema: { body: requestSchema } }, async (request) => {
    return backtest(request.body, now());
  });

  app.post<{ Body: BacktestRequest }>('/api/v1/quant/walk-forward', { schema: { body: requestSchema } }, async (request) => {
    return walkForward(request.body, now());
  });

  app.post<{ Body: BacktestRequest }>('/api/v1/quant/compare', { schema: { body: requestSchema } }, async (request) => {
    return compare(request.body, now());
  });

  app.post<{ Body: BacktestRequest; Querystring: { paths: number } }>(
    '/api/v1/quant/monte-carlo',
    {
      schema: {
        body: requestSchema,
        querystring: { type: 'object', properties: { paths: { type: 'integer', minimum: 10, maximum: 5000, default: 1000 } } },
      },
    },
    async (request) => {
      return monteCarlo(request.body, request.query.paths, now());
    },
  );

  app.get<{ Querystring: { symbols: string; range: string } }>(
    '/api/v1/quant/correlation',
    {
      schema: {
        querystring: {
          type: 'object',
          required: ['symbols'],
          properties: { symbols: { type: 'string', maxLength: 1000 }, range: { type: 'string', enum: Object.keys(RANGE_BARS), default: '1y' } },
        },
      },
    },
    async (request) => {
      return correlation(request.query.symbols, request.query.range, now());
    },
  );
};

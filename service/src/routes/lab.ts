// The strategy lab's routes: the catalogue, backtests, walk-forward, comparison, Monte Carlo and
// correlation.
import * as v from 'valibot';
import {
  BacktestRequest,
  BacktestResult,
  CorrelationResult,
  MonteCarloResult,
  StrategyCatalogue,
  StrategyComparison,
  WalkForwardResult,
} from '../../../contract';
import { backtest, compare, correlation, LAB_RANGES, monteCarlo, walkForward } from '../domain/lab';
import { DAILY_STRATEGIES, definition } from '../domain/strategies';
import { limited, rule, textOf, type Routes } from '../schema';

const MAX_SYMBOLS = 25;
const RANGES = Object.keys(LAB_RANGES);

const eachOnce = rule<string[]>({ uniqueItems: true }, (list) => new Set(list).size === list.length);

const labRequest = limited(BacktestRequest, {
  strategy: textOf(64),
  symbols: v.pipe(v.array(textOf(32)), v.maxLength(MAX_SYMBOLS)),
  range: v.picklist(RANGES),
  initial_capital: v.pipe(v.number(), v.minValue(1000), v.maxValue(1e12)),
  cost_bps: v.pipe(v.number(), v.minValue(0), v.maxValue(100)),
  slippage_bps: v.pipe(v.number(), v.minValue(0), v.maxValue(200)),
  risk_per_trade_pct: v.pipe(v.number(), v.minValue(0.05), v.maxValue(5)),
  strategies: v.optional(v.pipe(v.array(textOf(64)), v.maxLength(DAILY_STRATEGIES.length), eachOnce)),
});

const pathsQuery = v.object({ paths: v.optional(v.pipe(v.number(), v.integer(), v.minValue(10), v.maxValue(5000)), 1000) });
const correlationQuery = v.object({ symbols: textOf(1000), range: v.optional(v.picklist(RANGES), '1y') });

export const labRoutes: Routes = async (app) => {
  const now = () => app.service.now();
  const signedIn = { guard: 'user' } as const;
  const run = <S extends v.GenericSchema>(answer: S) => ({ config: signedIn, schema: { body: labRequest, response: { 200: answer } } });

  app.get('/api/v1/quant/strategies', { config: signedIn, schema: { response: { 200: StrategyCatalogue } } }, async () => ({
    strategies: DAILY_STRATEGIES.map(definition),
  }));

  app.post('/api/v1/quant/backtest', run(BacktestResult), async (request) => backtest(request.body, now()));

  app.post('/api/v1/quant/walk-forward', run(WalkForwardResult), async (request) => walkForward(request.body, now()));

  app.post('/api/v1/quant/compare', run(StrategyComparison), async (request) => compare(request.body, now()));

  app.post(
    '/api/v1/quant/monte-carlo',
    { config: signedIn, schema: { body: labRequest, querystring: pathsQuery, response: { 200: MonteCarloResult } } },
    async (request) => monteCarlo(request.body, request.query.paths, now()),
  );

  app.get('/api/v1/quant/correlation', { config: signedIn, schema: { querystring: correlationQuery, response: { 200: CorrelationResult } } }, async (request) =>
    correlation(request.query.symbols, request.query.range, now()),
  );
};

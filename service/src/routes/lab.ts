// The strategy lab's routes: the catalogue, backtests, walk-forward, comparison, Monte Carlo and
// correlation.
import type { FastifyPluginAsync } from 'fastify';
import type { BacktestRequest, StrategyCatalogue } from '../../../contract';
import { backtest, compare, correlation, LAB_RANGES, monteCarlo, walkForward } from '../domain/lab';
import { DAILY_STRATEGIES, definition } from '../domain/strategies';
import { requireUser } from '../guards';

const MAX_SYMBOLS = 25;

const requestSchema = {
  type: 'object',
  required: ['strategy', 'symbols', 'range', 'initial_capital', 'cost_bps', 'slippage_bps', 'risk_per_trade_pct', 'params'],
  properties: {
    strategy: { type: 'string', maxLength: 64 },
    symbols: { type: 'array', maxItems: MAX_SYMBOLS, items: { type: 'string', maxLength: 32 } },
    range: { type: 'string', enum: Object.keys(LAB_RANGES) },
    initial_capital: { type: 'number', minimum: 1000, maximum: 1e12 },
    cost_bps: { type: 'number', minimum: 0, maximum: 100 },
    slippage_bps: { type: 'number', minimum: 0, maximum: 200 },
    risk_per_trade_pct: { type: 'number', minimum: 0.05, maximum: 5 },
    params: { type: 'object', additionalProperties: { type: 'number' } },
    strategies: { type: 'array', maxItems: DAILY_STRATEGIES.length, uniqueItems: true, items: { type: 'string', maxLength: 64 } },
  },
} as const;

export const labRoutes: FastifyPluginAsync = async (app) => {
  const now = () => app.service.now();
  // Before the body is checked, so a caller who is not signed in learns only that.
  app.addHook('preValidation', async (request) => {
    requireUser(request);
  });

  app.get('/api/v1/quant/strategies', async (): Promise<StrategyCatalogue> => {
    return { strategies: DAILY_STRATEGIES.map(definition) };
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
          properties: { symbols: { type: 'string', maxLength: 1000 }, range: { type: 'string', enum: Object.keys(LAB_RANGES), default: '1y' } },
        },
      },
    },
    async (request) => {
      return correlation(request.query.symbols, request.query.range, now());
    },
  );
};

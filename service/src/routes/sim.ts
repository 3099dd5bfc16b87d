// The Sim Lab's routes: a made-up market traded by one of the strategy families. Operators only.
import type { FastifyPluginAsync } from 'fastify';
import type { SimChartRequest, SimRequest } from '../../../contract';
import { simChart, simulate } from '../domain/sim';
import { DAILY_STRATEGIES } from '../domain/strategies';
import { HttpError } from '../errors';
import { requireOperator } from '../guards';

const simProperties = {
  strategy: { type: 'string', enum: DAILY_STRATEGIES.map((r) => r.key) },
  seed: { type: 'integer', minimum: 1, maximum: 999999999 },
  n_stocks: { type: 'integer', minimum: 4, maximum: 30 },
  years: { type: 'integer', minimum: 2, maximum: 10 },
  capital: { type: 'number', minimum: 10000, maximum: 1e12 },
  risk_pct: { type: 'number', enum: [0.5, 1, 1.5, 2, 3] },
  style: { type: 'string', enum: ['take_profits', 'let_run'] },
  park_idle: { type: 'boolean' },
  market_filter: { type: 'boolean' },
} as const;
const simRequired = Object.keys(simProperties);

export const simRoutes: FastifyPluginAsync = async (app) => {
  // Before the body is checked: a person who is not an operator learns nothing about the inputs.
  app.addHook('preValidation', async (request) => {
    requireOperator(request);
  });

  app.post<{ Body: SimRequest }>('/api/v1/sim/run', { schema: { body: { type: 'object', required: simRequired, properties: simProperties } } }, async (request) =>
    simulate(request.body, app.service.now()),
  );

  app.post<{ Body: SimChartRequest }>(
    '/api/v1/sim/chart',
    {
      schema: {
        body: {
          type: 'object',
          required: [...simRequired, 'symbol'],
          properties: { ...simProperties, symbol: { type: 'string', maxLength: 16 } },
        },
      },
    },
    async (request) => simChart(request.body, app.service.now()),
  );

  app.all('/api/v1/sim/*', async () => {
    throw new HttpError(404, 'Not Found');
  });
};

// The trading engine's state as Home reads it: the caller's running strategies, the market-data
// feeds and the global halt.
import type { FastifyPluginAsync } from 'fastify';
import type { EngineStatus } from '../../../contract';
import { PROVIDERS, runningStrategiesOf } from '../domain/bot';
import { requireTrader } from '../guards';

export const engineRoutes: FastifyPluginAsync = async (app) => {
  app.get('/api/v1/quant/engine', async (request): Promise<EngineStatus> => {
    const { user } = requireTrader(request);
    const { state } = app.service;
    return {
      active_strategies: runningStrategiesOf(state, user.id),
      providers: { ...PROVIDERS },
      global_halt: state.admin.global_halt,
    };
  });
};

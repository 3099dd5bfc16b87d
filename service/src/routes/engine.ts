// The trading engine's state as Home reads it: the caller's running strategies, the market-data
// feeds and the global halt.
import { EngineStatus } from '../../../contract';
import { PROVIDERS, runningStrategiesOf } from '../domain/bot';
import type { Routes } from '../schema';

export const engineRoutes: Routes = async (app) => {
  app.get('/api/v1/quant/engine', { config: { guard: 'trader' }, schema: { response: { 200: EngineStatus } } }, async (request) => {
    const { state } = app.service;
    return {
      active_strategies: runningStrategiesOf(state, request.caller.user.id),
      providers: { ...PROVIDERS },
      global_halt: state.admin.global_halt,
    };
  });
};

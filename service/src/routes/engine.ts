// The trading engine's state as Home reads it: the caller's running strategies, the market-data
// feeds and the global halt.
import type { FastifyPluginAsync } from 'fastify';
import type { EngineStatus, EngineStrategy, ProviderStatus } from '../../../contract';
import { requireTrader } from '../guards';
import type { ServiceState } from '../state';
import { strategiesOf } from '../state/strategies';

/** A strategy of one user as the engine and the results see it. */
export interface OwnedStrategy extends EngineStrategy {
  /** "active" while it runs. */
  status: string;
}

/** The caller's strategies, in the order they were made, as the engine and the results see them. */
export function ownedStrategies(state: ServiceState, userId: string): OwnedStrategy[] {
  return strategiesOf(state.strategies, userId).map(({ id, name, kind, status }) => ({ id, name, kind, status }));
}

export function runningStrategiesOf(state: ServiceState, userId: string): EngineStrategy[] {
  return ownedStrategies(state, userId)
    .filter((s) => s.status === 'active')
    .map(({ id, name, kind }) => ({ id, name, kind }));
}

/** The stand-in's data feeds: quotes and bars are made up here and always answer. */
export const PROVIDERS: Readonly<Record<string, ProviderStatus>> = {
  quotes: { status: 'ok' },
  daily_bars: { status: 'ok' },
  fundamentals: { status: 'unknown' },
};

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

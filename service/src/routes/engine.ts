// The trading engine's status as every signed-in user sees it (Home reads it).
import type { FastifyPluginAsync } from 'fastify';
import type { EngineStatus } from '../../../contract';
import { requireUser } from '../guards';

export const engineRoutes: FastifyPluginAsync = async (app) => {
  const { state } = app.service;

  app.get('/api/v1/quant/engine', async (request): Promise<EngineStatus> => {
    requireUser(request);
    return { global_halt: state.admin.global_halt };
  });
};

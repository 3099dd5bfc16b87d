import type { FastifyPluginAsync } from 'fastify';
import type { Health } from '../../../contract';

export const healthRoutes: FastifyPluginAsync = async (app) => {
  app.get('/api/v1/health', async (): Promise<Health> => ({ status: 'ok', version: '1.0.0' }));
};

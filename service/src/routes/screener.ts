// The screener's presets and its screens over the large-cap universe.
import type { FastifyPluginAsync } from 'fastify';
import type { ScreenerAnswer, ScreenerPresets } from '../../../contract';
import { screen, screenerPresets } from '../domain/screener';
import { requireUser } from '../guards';

export const screenerRoutes: FastifyPluginAsync = async (app) => {
  app.get('/api/v1/screener/presets', async (request): Promise<ScreenerPresets> => {
    requireUser(request);
    return screenerPresets();
  });

  app.get<{ Querystring: { preset: string; limit: number } }>(
    '/api/v1/screener',
    {
      schema: {
        querystring: {
          type: 'object',
          properties: {
            preset: { type: 'string', default: 'momentum', maxLength: 40 },
            limit: { type: 'integer', minimum: 1, maximum: 100, default: 20 },
          },
        },
      },
    },
    async (request): Promise<ScreenerAnswer> => {
      requireUser(request);
      return screen(request.query.preset, request.query.limit, app.service.now());
    },
  );
};

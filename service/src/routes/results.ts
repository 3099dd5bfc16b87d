// The measured record (Results, and Home's value chart) and the research signals' track record.
import type { FastifyPluginAsync } from 'fastify';
import type { PerformanceReport, TrackRecord } from '../../../contract';
import { performanceReport, trackRecord } from '../domain/results';
import { requireTrader, requireUser } from '../guards';

export const resultRoutes: FastifyPluginAsync = async (app) => {
  const { state, now } = app.service;

  app.get('/api/v1/quant/performance', async (request): Promise<PerformanceReport> => {
    const { user } = requireTrader(request);
    return performanceReport(state, user.id, now());
  });

  app.get('/api/v1/research/track-record', async (request): Promise<TrackRecord> => {
    requireUser(request);
    return trackRecord(now());
  });
};

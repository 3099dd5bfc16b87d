// The measured record (Results, and Home's value chart) and the research signals' track record.
import { PerformanceReport, TrackRecord } from '../../../contract';
import { performanceReport, trackRecord } from '../domain/results';
import type { Routes } from '../schema';

export const resultRoutes: Routes = async (app) => {
  const { state, now } = app.service;

  app.get('/api/v1/quant/performance', { config: { guard: 'trader' }, schema: { response: { 200: PerformanceReport } } }, async (request) =>
    performanceReport(state, request.caller.user.id, now()),
  );

  app.get('/api/v1/research/track-record', { config: { guard: 'user' }, schema: { response: { 200: TrackRecord } } }, async () => trackRecord(now()));
};

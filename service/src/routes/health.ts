import { Health } from '../../../contract';
import type { Routes } from '../schema';

export const healthRoutes: Routes = async (app) => {
  app.get('/api/v1/health', { config: { guard: 'anyone' }, schema: { response: { 200: Health } } }, async () => ({ status: 'ok' as const, version: '1.0.0' }));
};

import type { FastifyPluginAsync } from 'fastify';
import type { Me } from '../../../contract';
import { requireUser } from '../guards';
import { isGoogleOnly } from './google';

export const meRoutes: FastifyPluginAsync = async (app) => {
  app.get('/api/v1/me', async (request): Promise<Me> => {
    const { user } = requireUser(request);
    return {
      email: user.email,
      is_admin: user.isAdmin,
      google_only: isGoogleOnly(user),
      // Real-money trading is off unless the brokers side switches it on; both read one flag.
      paper_mode: !app.service.state.brokers.live_trading,
      mfa_enabled: user.totpSecret !== null,
      live_brokers: app.service.state.brokers.live_trading,
    };
  });
};

import { Me } from '../../../contract';
import type { Routes } from '../schema';
import { isGoogleOnly } from './google';

export const meRoutes: Routes = async (app) => {
  app.get('/api/v1/me', { config: { guard: 'user' }, schema: { response: { 200: Me } } }, async (request) => {
    const { user } = request.caller;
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

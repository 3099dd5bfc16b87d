// Balances and positions of the person's accounts: the service's internal practice account and
// each connected broker account, as the bot's fills left them.
import { ConnectionPortfolio, Wallet } from '../../../contract';
import { connectionPortfolio, wallet } from '../domain/accounts';
import { HttpError } from '../errors';
import { idParams, type Routes } from '../schema';
import { connectionsOf } from '../state/brokers';

export const walletRoutes: Routes = async (app) => {
  const { state, now } = app.service;
  const active = (userId: string) => connectionsOf(state.brokers, userId).filter((c) => c.status === 'active');
  const trader = { guard: 'trader' } as const;

  app.get('/api/v1/wallet', { config: trader, schema: { response: { 200: Wallet } } }, async (request) => wallet(state, request.caller.user.id, now()));

  app.get('/api/v1/portfolio/connections/:id', { config: trader, schema: { params: idParams, response: { 200: ConnectionPortfolio } } }, async (request) => {
    const { user } = request.caller;
    // Another person's connection is answered like a missing one.
    const conn = active(user.id).find((c) => c.id === request.params.id);
    if (!conn) throw new HttpError(404, 'Broker connection not found.');
    return connectionPortfolio(state, user.id, conn, now());
  });
};

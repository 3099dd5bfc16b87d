// Balances and positions of the person's accounts: the service's internal practice account and
// each connected broker account, as the bot's fills left them.
import type { FastifyPluginAsync, FastifyRequest } from 'fastify';
import type { ConnectionPortfolio, Wallet } from '../../../contract';
import { connectionPortfolio, wallet } from '../domain/accounts';
import { HttpError } from '../errors';
import { requireTrader } from '../guards';
import { connectionsOf } from '../state/brokers';

/** The allow-list and the sign-in are checked before anything in the request is read. */
async function traderFirst(request: FastifyRequest): Promise<void> {
  requireTrader(request);
}

export const walletRoutes: FastifyPluginAsync = async (app) => {
  const { state, now } = app.service;
  const active = (userId: string) => connectionsOf(state.brokers, userId).filter((c) => c.status === 'active');

  app.get('/api/v1/wallet', { preValidation: traderFirst }, async (request): Promise<Wallet> => {
    const { user } = requireTrader(request);
    return wallet(state, user.id, now());
  });

  app.get<{ Params: { id: string } }>(
    '/api/v1/portfolio/connections/:id',
    {
      schema: { params: { type: 'object', required: ['id'], properties: { id: { type: 'string', minLength: 1, maxLength: 64 } } } },
      preValidation: traderFirst,
    },
    async (request): Promise<ConnectionPortfolio> => {
      const { user } = requireTrader(request);
      // Another person's connection is answered like a missing one.
      const conn = active(user.id).find((c) => c.id === request.params.id);
      if (!conn) throw new HttpError(404, 'Broker connection not found.');
      return connectionPortfolio(state, user.id, conn, now());
    },
  );
};

// Aids for development and tests only; a service started without --dev has none of these routes.
import type { FastifyPluginAsync } from 'fastify';
import type { DetailAnswer, DevOutboxMail } from '../../../contract';
import { requireStepUp, requireUser } from '../guards';
import { object, text, type Static } from '../schema';

const outboxQuery = object({ to: text({ maxLength: 254 }) }, ['to']);

export const devRoutes: FastifyPluginAsync = async (app) => {
  const { store, dev } = app.service;
  if (!dev) return;

  /** The mails the service would have sent to an address, newest first. */
  app.get<{ Querystring: Static<typeof outboxQuery> }>('/api/v1/dev/outbox', { schema: { querystring: outboxQuery } }, async (request): Promise<DevOutboxMail[]> =>
    store.outboxFor(request.query.to ?? ''),
  );

  /** A protected action with no effect, for trying the step-up confirmation. */
  app.post('/api/v1/dev/protected', async (request): Promise<DetailAnswer> => {
    const { user } = requireUser(request);
    requireStepUp(request, user);
    return { detail: 'Confirmed.' };
  });
};

// Aids for development and tests only; a service started without --dev or
// test mode has none of these routes.
import type { FastifyPluginAsync } from 'fastify';
import type { DetailAnswer, DevOutboxMail } from '../../../contract';
import { BodyReader, HttpError } from '../errors';
import { requireStepUp, requireUser } from '../guards';

export const devRoutes: FastifyPluginAsync = async (app) => {
  const { store, dev, test } = app.service;
  if (!dev) return;

  /** The mails the service would have sent to an address, newest first. */
  app.get<{ Querystring: { to?: string } }>('/api/v1/dev/outbox', async (request): Promise<DevOutboxMail[]> => {
    const to = (request.query.to ?? '').trim().toLowerCase();
    return store.outbox.filter((mail) => mail.to === to);
  });

  /** A protected action with no effect, for trying the step-up confirmation. */
  app.post('/api/v1/dev/protected', async (request): Promise<DetailAnswer> => {
    const { user } = requireUser(request);
    requireStepUp(request, user);
    return { detail: 'Confirmed.' };
  });

  if (!test) return;

  /** Tests make an account an operator without a console to do it. */
  app.post('/api/v1/dev/operator', async (request): Promise<DetailAnswer> => {
    const body = new BodyReader(request.body);
    const email = body.email('email');
    body.done();
    const user = store.userByEmail(email);
    if (!user) throw new HttpError(404, 'No such account.');
    user.isAdmin = true;
    return { detail: 'Operator.' };
  });
};

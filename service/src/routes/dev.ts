// Aids for development and tests only; a service started without --dev has none of these routes.
import * as v from 'valibot';
import { DetailAnswer, DevOutbox } from '../../../contract';
import { textOf, type Routes } from '../schema';

const outboxQuery = v.object({ to: v.optional(textOf(254)) });

export const devRoutes: Routes = async (app) => {
  const { store, dev } = app.service;
  if (!dev) return;

  /** The mails the service would have sent to an address, newest first. */
  app.get('/api/v1/dev/outbox', { config: { guard: 'anyone' }, schema: { querystring: outboxQuery, response: { 200: DevOutbox } } }, async (request) =>
    store.outboxFor(request.query.to ?? ''),
  );

  /** A protected action with no effect, for trying the step-up confirmation. */
  app.post('/api/v1/dev/protected', { config: { guard: 'user', stepUp: true }, schema: { response: { 200: DetailAnswer } } }, async () => ({
    detail: 'Confirmed.',
  }));
};

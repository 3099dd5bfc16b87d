// The trade-approval queue: the trades the person's ask-first strategies proposed, approved into
// an order that fills at once, or skipped.
import { ApprovalResult, TradeApprovals } from '../../../contract';
import { approve, pendingTrades, reject } from '../domain/bot';
import { idParams, NoContent, type Routes } from '../schema';

export const approvalRoutes: Routes = async (app) => {
  const trader = { guard: 'trader' } as const;

  app.get('/api/v1/approvals', { config: trader, schema: { response: { 200: TradeApprovals } } }, async (request) =>
    pendingTrades(app.service, request.caller.user.id),
  );

  app.post('/api/v1/approvals/:id/approve', { config: trader, schema: { params: idParams, response: { 200: ApprovalResult } } }, async (request) =>
    approve(app.service, request.caller.user.id, request.params.id),
  );

  app.post('/api/v1/approvals/:id/reject', { config: trader, schema: { params: idParams, response: { 204: NoContent } } }, async (request, reply) => {
    reject(app.service, request.caller.user.id, request.params.id);
    reply.status(204);
  });
};

// The trade-approval queue: the trades the person's ask-first strategies proposed, approved into
// an order that fills at once, or skipped.
import type { FastifyPluginAsync, FastifyRequest } from 'fastify';
import type { ApprovalResult, TradeApproval } from '../../../contract';
import { approve, pendingTrades, reject } from '../domain/bot';
import { requireTrader } from '../guards';

const decisionSchema = {
  params: { type: 'object', required: ['id'], properties: { id: { type: 'string', minLength: 1, maxLength: 64 } } },
} as const;

async function traderFirst(request: FastifyRequest): Promise<void> {
  requireTrader(request);
}

export const approvalRoutes: FastifyPluginAsync = async (app) => {
  app.get('/api/v1/approvals', { preValidation: traderFirst }, async (request): Promise<TradeApproval[]> => {
    const { user } = requireTrader(request);
    return pendingTrades(app.service, user.id);
  });

  app.post<{ Params: { id: string } }>(
    '/api/v1/approvals/:id/approve',
    { schema: decisionSchema, preValidation: traderFirst },
    async (request): Promise<ApprovalResult> => {
      const { user } = requireTrader(request);
      return approve(app.service, user.id, request.params.id);
    },
  );

  app.post<{ Params: { id: string } }>(
    '/api/v1/approvals/:id/reject',
    { schema: decisionSchema, preValidation: traderFirst },
    async (request, reply) => {
      const { user } = requireTrader(request);
      reject(app.service, user.id, request.params.id);
      return reply.status(204).send();
    },
  );
};

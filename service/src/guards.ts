// Checks shared by every protected route.
import type { FastifyRequest } from 'fastify';
import { notAuthenticated, stepUpRequired } from './errors';
import type { SessionRecord, User } from './store';

export interface Caller {
  user: User;
  session: SessionRecord;
}

/** The signed-in caller, from "Authorization: Bearer <token>"; 401 otherwise. */
export function requireUser(request: FastifyRequest): Caller {
  const header = request.headers.authorization;
  const match = typeof header === 'string' ? /^Bearer (\S+)$/.exec(header) : null;
  const caller = match?.[1] ? request.server.service.store.authenticate(match[1]) : undefined;
  if (!caller) throw notAuthenticated();
  return caller;
}

/** For high-impact actions: a fresh confirmation in "X-Step-Up"; 403 step_up_required otherwise. */
export function requireStepUp(request: FastifyRequest, user: User): void {
  const token = request.headers['x-step-up'];
  if (typeof token !== 'string' || !request.server.service.store.hasStepUp(user, token)) {
    throw stepUpRequired();
  }
}

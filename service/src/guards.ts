// Checks shared by every protected route.
import type { FastifyRequest } from 'fastify';
import { addressAllowed } from './addresses';
import { FailedAttempt, HttpError, notAuthenticated, stepUpRequired } from './errors';
import { accountSettings } from './domain/accountSettings';
import type { SessionRecord, Store, User } from './store';

export { addressAllowed, isAddressOrRange } from './addresses';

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

/**
 * For the money routes (wallet, brokers, the bot): the signed-in caller, refused when the
 * account keeps a non-empty IP allow-list that does not hold the caller's address.
 */
export function requireTrader(request: FastifyRequest): Caller {
  const caller = requireUser(request);
  const { allowList } = accountSettings(request.server.service.store, caller.user.id);
  if (allowList.length > 0 && !addressAllowed(allowList, request.ip)) {
    throw new HttpError(403, `This account only works from the addresses on its IP allow-list, and ${request.ip} is not one of them.`);
  }
  return caller;
}

/** For the operator's routes (the console, the Sim Lab): the signed-in caller, who must be an operator. */
export function requireOperator(request: FastifyRequest): Caller {
  const caller = requireUser(request);
  if (!caller.user.isAdmin) throw new HttpError(403, 'Operators only.');
  return caller;
}

export const TRADING_HALTED = 'Trading is halted for every user by the operator. Try again once it is resumed.';

/** For starting a strategy and any new buy: refused while an operator has halted trading for everyone. */
export function requireTradingOpen(request: FastifyRequest): void {
  if (request.server.service.state.admin.global_halt) throw new HttpError(409, TRADING_HALTED);
}

/**
 * Accepts an authenticator code for a key of this account, once: a wrong code and one already
 * used are refused in words, and count as failed tries.
 */
export function acceptCode(store: Store, user: User, secret: string, code: string): void {
  const check = store.checkCode(user, secret, code.trim());
  if (check === 'wrong') throw new FailedAttempt(400, 'That authenticator code is not right. Try the current one.');
  if (check === 'used') throw new FailedAttempt(400, 'That authenticator code was already used. Wait for the next one.');
}

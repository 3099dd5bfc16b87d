// Who may call a route. Each route names its guard once, in its definition:
//
//   app.post('/api/v1/risk/kill-switch/release', { config: { guard: 'user', stepUp: true }, schema: ... }, handler)
//
// The guard runs before the request's fields are checked, so a caller it turns away learns nothing
// from a refusal of them; the handler finds the caller in `request.caller`. A fresh confirmation
// is asked for after the request is checked and after the route's own preHandler checks, so nobody
// confirms a request that would be refused anyway.
import type { FastifyInstance, FastifyRequest, onRequestAsyncHookHandler, RouteOptions } from 'fastify';
import { addressAllowed } from './addresses';
import { FailedAttempt, HttpError, notAuthenticated, stepUpRequired } from './errors';
import { accountSettings } from './domain/accountSettings';
import type { SealedText } from './sealed';
import type { SessionRecord, Store, User } from './store';

export { addressAllowed, isAddressOrRange } from './addresses';

export interface Caller {
  user: User;
  session: SessionRecord;
}

/** "anyone" for the public routes: sign-in, registration, the service's health. */
export type Guard = 'anyone' | 'user' | 'trader' | 'operator';

declare module 'fastify' {
  interface FastifyContextConfig {
    /** Who may call; every route under /api/ names one. */
    guard?: Guard;
    /** The call also needs a fresh confirmation in "X-Step-Up". */
    stepUp?: boolean;
  }
  interface FastifyRequest {
    /** The caller the route's guard let through. */
    readonly caller: Caller;
  }
}

/** The signed-in caller, from "Authorization: Bearer <token>"; 401 otherwise. */
function requireUser(request: FastifyRequest): Caller {
  const header = request.headers.authorization;
  const match = typeof header === 'string' ? /^Bearer (\S+)$/.exec(header) : null;
  const caller = match?.[1] ? request.server.service.store.authenticate(match[1]) : undefined;
  if (!caller) throw notAuthenticated();
  return caller;
}

/** For high-impact actions: a fresh confirmation in "X-Step-Up"; 403 step_up_required otherwise. */
function requireStepUp(request: FastifyRequest, user: User): void {
  const token = request.headers['x-step-up'];
  if (typeof token !== 'string' || !request.server.service.store.hasStepUp(user, token)) {
    throw stepUpRequired();
  }
}

/**
 * For the money routes (wallet, brokers, the bot): the signed-in caller, refused when the
 * account keeps a non-empty IP allow-list that does not hold the caller's address.
 */
function requireTrader(request: FastifyRequest): Caller {
  const caller = requireUser(request);
  const { allowList } = accountSettings(request.server.service.store, caller.user.id);
  if (allowList.length > 0 && !addressAllowed(allowList, request.ip)) {
    throw new HttpError(403, `This account only works from the addresses on its IP allow-list, and ${request.ip} is not one of them.`);
  }
  return caller;
}

/** For the operator's routes (the console, the Sim Lab): the signed-in caller, who must be an operator. */
function requireOperator(request: FastifyRequest): Caller {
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
export function acceptCode(store: Store, user: User, sealedKey: SealedText, code: string): void {
  const check = store.checkCode(user, sealedKey, code.trim());
  if (check === 'wrong') throw new FailedAttempt(400, 'That authenticator code is not right. Try the current one.');
  if (check === 'used') throw new FailedAttempt(400, 'That authenticator code was already used. Wait for the next one.');
}

const CHECKS: Record<Exclude<Guard, 'anyone'>, (request: FastifyRequest) => Caller> = {
  user: requireUser,
  trader: requireTrader,
  operator: requireOperator,
};

const callers = new WeakMap<FastifyRequest, Caller>();

type Hook = onRequestAsyncHookHandler;

const hooks = (given: Hook | Hook[] | undefined): Hook[] => (given === undefined ? [] : [given].flat());

export interface GuardedRoute {
  method: string;
  url: string;
  guard: Guard;
  stepUp: boolean;
}

const declared = new WeakMap<FastifyInstance, GuardedRoute[]>();

/** Every route of a server with the guard it names, for tests that hold each to its word. */
export function guardedRoutes(app: FastifyInstance): readonly GuardedRoute[] {
  return declared.get(app) ?? [];
}

/** Puts each route's declared guard in front of it; a route that names none is a fault of the service. */
export function useGuards(app: FastifyInstance): void {
  const routes: GuardedRoute[] = [];
  declared.set(app, routes);
  app.decorateRequest('caller', {
    getter(this: FastifyRequest): Caller {
      const caller = callers.get(this);
      if (!caller) throw new Error(`${this.routeOptions.method} ${this.routeOptions.url} has no guard that names its caller.`);
      return caller;
    },
  });
  app.addHook('onRoute', (route: RouteOptions) => {
    if (!route.url.startsWith('/api/')) return;
    const { guard, stepUp } = route.config ?? {};
    if (!guard) throw new Error(`${String(route.method)} ${route.url} names no guard.`);
    for (const method of [route.method].flat()) if (method !== 'HEAD') routes.push({ method, url: route.url, guard, stepUp: stepUp === true });
    if (guard !== 'anyone') {
      const check = Object.hasOwn(CHECKS, guard) ? CHECKS[guard] : undefined;
      if (!check) throw new Error(`${String(route.method)} ${route.url} names an unknown guard "${String(guard)}".`);
      const admit: Hook = async (request) => {
        callers.set(request, check(request));
      };
      route.preValidation = [admit, ...hooks(route.preValidation as Hook | Hook[] | undefined)];
    }
    if (stepUp) {
      if (guard === 'anyone') throw new Error(`${String(route.method)} ${route.url} asks a confirmation of nobody.`);
      const confirmed: Hook = async (request) => {
        requireStepUp(request, request.caller.user);
      };
      route.preHandler = [...hooks(route.preHandler as Hook | Hook[] | undefined), confirmed];
    }
  });
}

// A recorded wire: a stand-in for fetch that writes down every request and
// answers each from a script, so tests can assert the exact road of a call.
// Component tests fake the service here, below the client, so the real client
// (headers, refresh, step-up, refusals) runs in every test. A signed-in page:
//
//   const wire = signedInService({                        // from './signedIn'
//     'GET /api/v1/risk': () => json(200, storedRiskLimits()),
//     'PUT /api/v1/risk': (call) => json(200, { ...(call.body as object), kill_switch: false }),
//     'POST /api/v1/risk/kill-switch': () => json(403, { detail: { error: 'step_up_required' } }),
//   });
//   render(<RiskLimitsPanel />);
//   await userEvent.click(await screen.findByRole('button', { name: 'Save limits' }));
//   expect(wire.road()).toEqual(['GET /api/v1/risk', 'PUT /api/v1/risk']);
//   expect(wire.calls[1]?.body).toMatchObject({ max_order_value: 25000 });
//
// A refusal is an answer like any other (`json(422, { detail: [{ msg: '...' }] })`), a
// network failure is an Error, and a late answer is a `deferred<Response>()` promise.
// Signed-out screens use `stubFetch(fakeService({...}))` alone.
import { vi } from 'vitest';

export interface WireCall {
  method: string;
  /** The address without the service base: "/api/v1/...". */
  path: string;
  headers: Record<string, string>;
  /** The parsed JSON body, or null when none was sent. */
  body: unknown;
  credentials: RequestCredentials | undefined;
}

/** An answer, a failure to send, or a function of the call giving either. */
export type WireAnswer =
  | Response
  | Error
  | Promise<Response>
  | ((call: WireCall) => Response | Error | Promise<Response>);

export function json(status: number, body?: unknown, headers: Record<string, string> = {}): Response {
  if (status === 204) return new Response(null, { status });
  return new Response(body === undefined ? '' : JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json', ...headers },
  });
}

/** The service's refusal after too many failed tries: 429, Retry-After and a sentence in `detail`. */
export const TOO_MANY_TRIES = 'Too many failed attempts. Wait 1 minute, then try again.';
export const tooManyTries = (): Response => json(429, { detail: TOO_MANY_TRIES }, { 'Retry-After': '60' });

export function text(status: number, body: string, contentType = 'text/html'): Response {
  return new Response(body, { status, headers: { 'Content-Type': contentType } });
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export interface RecordedWire {
  calls: WireCall[];
  fetch: typeof fetch;
  /** "METHOD /path" of every call, in order. */
  road(): string[];
}

type Answerer = (call: WireCall) => WireAnswer | undefined;

/** A wire on which `answerFor` answers every call; a call it leaves unanswered fails as a network error. */
export function wireAnsweredBy(answerFor: Answerer, base: string = __MORLESK_API_URL__): RecordedWire {
  const calls: WireCall[] = [];
  const fake = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = String(input);
    if (!url.startsWith(base)) throw new Error(`request outside the service: ${url}`);
    const headers: Record<string, string> = {};
    new Headers(init.headers).forEach((value, name) => {
      headers[name] = value;
    });
    const call: WireCall = {
      method: init.method ?? 'GET',
      path: url.slice(base.length),
      headers,
      body: typeof init.body === 'string' ? (JSON.parse(init.body) as unknown) : null,
      credentials: init.credentials,
    };
    calls.push(call);
    const next = answerFor(call);
    if (next === undefined) throw new Error(`nothing scripted for ${call.method} ${call.path}`);
    const settled = await (typeof next === 'function' ? next(call) : next);
    if (settled instanceof Error) throw settled;
    return settled;
  };
  return {
    calls,
    fetch: fake as typeof fetch,
    road: () => calls.map((c) => `${c.method} ${c.path}`),
  };
}

/**
 * Answers are taken per path first ("/api/v1/auth/refresh" or "POST /api/v1/x"),
 * then from the shared queue; a call with nothing scripted fails as a network error
 * and still shows on the road.
 */
export function recordedWire(
  queue: WireAnswer[] = [],
  byPath: Record<string, WireAnswer[]> = {},
  base = __MORLESK_API_URL__,
): RecordedWire {
  return wireAnsweredBy((call) => {
    const list = byPath[`${call.method} ${call.path}`] ?? byPath[call.path];
    return list && list.length > 0 ? list.shift() : queue.shift();
  }, base);
}

/** Puts the wire in place of the global fetch, until vi.unstubAllGlobals(). */
export function stubFetch<W extends RecordedWire>(wire: W): W {
  vi.stubGlobal('fetch', wire.fetch);
  return wire;
}

export type RouteHandler = (call: WireCall) => Response | Error | Promise<Response>;

/** Answers like a small service: each "METHOD /path" (or bare "/path") has a handler; anything else gets a 404. */
export function byRoute(routes: Record<string, RouteHandler>): RouteHandler {
  return (call) => {
    const handler = routes[`${call.method} ${call.path}`] ?? routes[call.path];
    return handler ? handler(call) : json(404, { detail: 'Not Found' });
  };
}

/** A wire that answers like a small service (see `byRoute`). */
export function fakeService(routes: Record<string, RouteHandler>, base = __MORLESK_API_URL__): RecordedWire {
  return wireAnsweredBy(byRoute(routes), base);
}

// Signs the page's client in for a component test, against a scripted service on the wire.
import { onTestFinished, vi } from 'vitest';
import { logout, storeSession } from '../core/api';
import { byRoute, json, stubFetch, wireAnsweredBy, type RecordedWire, type RouteHandler } from './wire';

export const TEST_SESSION = { access_token: 'test-access', refresh_token: 'test-refresh', device_id: 'test-device' };

const BEARER = `Bearer ${TEST_SESSION.access_token}`;

/** The session's own calls, which never carry the access token. */
const SESSION_CALLS = ['/api/v1/auth/refresh', '/api/v1/auth/logout'];

/**
 * Puts a wire answered by `answer` in place of fetch and signs the client in, as a page finds it
 * after sign-in. Only calls that carry the session's access token (and the session's own calls)
 * are answered, so a page that went around the client would see 401. `end` signs out and unplugs
 * the wire.
 */
export function signInOnWire(answer: RouteHandler): { wire: RecordedWire; end: () => void } {
  const allowed = (call: Parameters<RouteHandler>[0]) => call.headers.authorization === BEARER || SESSION_CALLS.includes(call.path);
  const wire = stubFetch(wireAnsweredBy((call) => (allowed(call) ? answer(call) : json(401, { detail: 'Not signed in' }))));
  storeSession(TEST_SESSION);
  const end = () => {
    logout();
    vi.unstubAllGlobals();
  };
  return { wire, end };
}

/** Puts a service answering `routes` (see `byRoute`) on the wire and signs in, until the test ends. */
export function signedInService(routes: Record<string, RouteHandler>): RecordedWire {
  const { wire, end } = signInOnWire(byRoute(routes));
  onTestFinished(end);
  return wire;
}

// Signs the page's client in for a component test, against a scripted service on the wire.
import { onTestFinished, vi } from 'vitest';
import { logout, storeSession } from '../core/api';
import { fakeService, json, stubFetch, type RecordedWire, type RouteHandler } from './wire';

export const TEST_SESSION = { access_token: 'test-access', refresh_token: 'test-refresh', device_id: 'test-device' };

/**
 * Puts `fakeService(routes)` in place of fetch and signs the client in, as a page finds it after
 * sign-in. The scripted routes answer only calls that carry the session's access token, so a
 * page that went around the client would see 401. The session and the wire end with the test.
 */
export function signedInService(routes: Record<string, RouteHandler>): RecordedWire {
  const bearer = `Bearer ${TEST_SESSION.access_token}`;
  const guarded: Record<string, RouteHandler> = {};
  for (const [route, handler] of Object.entries(routes)) {
    guarded[route] = (call) => (call.headers.authorization === bearer ? handler(call) : json(401, { detail: 'Not signed in' }));
  }
  const wire = stubFetch(fakeService(guarded));
  storeSession(TEST_SESSION);
  onTestFinished(() => {
    logout();
    vi.unstubAllGlobals();
  });
  return wire;
}

// Page tests script the service one level above the wire: a mocked `apiRequest` answers from a
// table keyed by "METHOD path", and the test reads back what was sent. The test file still
// mocks '../core/api' itself, since vi.mock only takes effect in the file that calls it.
import type { Mock } from 'vitest';

export interface SentRequest {
  method: string;
  path: string;
  body: unknown;
}

/** What the service gives for one call: a value, or a thrown error such as an ApiError. */
export type ApiRoute = (body: unknown, path: string) => unknown;

export function fakeApiRequests(apiRequest: unknown, routes: Record<string, ApiRoute>): SentRequest[] {
  const sent: SentRequest[] = [];
  (apiRequest as Mock).mockImplementation(async (path: string, options: { method?: string; body?: string } = {}) => {
    const method = options.method ?? 'GET';
    const body: unknown = options.body === undefined ? undefined : JSON.parse(options.body);
    sent.push({ method, path, body });
    const route = routes[`${method} ${path}`];
    if (!route) throw new Error(`no route for ${method} ${path}`);
    return route(body, path);
  });
  return sent;
}

// Test helper: answers `apiRequest` from a table keyed by "METHOD path", so component tests can
// script the service and read back what was sent. The test file mocks '../core/api' itself.
import type { Mock } from 'vitest';

export interface SentRequest {
  method: string;
  path: string;
  body: unknown;
}

export type Route = (body: unknown, path: string) => unknown;

export function fakeService(apiRequest: unknown, routes: Record<string, Route>): SentRequest[] {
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

/** A promise settled from the test, to hold an answer back while something else happens. */
export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void; reject: (reason: unknown) => void } {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}


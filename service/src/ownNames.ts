// The stand-in serves this machine alone, yet a web page can reach it: once the page's own name
// is made to resolve to 127.0.0.1 (DNS rebinding), the browser takes the service for that page's
// own origin and lets it read every answer, reset links in the outbox included. So a request must
// name the service by one of its loopback names and the port it came in on, and a request that
// may change anything must come from an origin the service lets call it. Both are judged before
// anything else runs: a refused request is not counted, parsed or answered by any route.
import type { FastifyInstance, FastifyRequest } from 'fastify';
import { HttpError } from './errors';

const LOOPBACK_NAMES: readonly string[] = ['127.0.0.1', 'localhost', '[::1]'];
const READ_ONLY_METHODS = new Set(['GET', 'HEAD', 'OPTIONS']);

const withPort = (port: number) => LOOPBACK_NAMES.map((name) => `${name}:${port}`);

/** The Host values that name the service on this port; on HTTP's own port the bare names too. */
function ownHosts(port: number): string[] {
  return port === 80 ? [...withPort(port), ...LOOPBACK_NAMES] : withPort(port);
}

function addressedHere(request: FastifyRequest): boolean {
  const host = request.headers.host?.toLowerCase();
  if (!host) return false;
  const port = request.socket.localPort;
  if (port === undefined) {
    // Made in-process (the service's own set-up, tests): there is no connection to hold the port
    // to, but the name must still be the service's.
    const name = /^(.+?)(?::\d{1,5})?$/.exec(host)?.[1] ?? '';
    return LOOPBACK_NAMES.includes(name);
  }
  return ownHosts(port).includes(host);
}

function misdirected(request: FastifyRequest): HttpError {
  const port = request.socket.localPort;
  const names = port === undefined ? LOOPBACK_NAMES : withPort(port);
  return new HttpError(421, `This service answers only requests addressed to ${names.slice(0, -1).join(', ')} or ${names.at(-1) ?? ''}.`);
}

/** Refuses, before any route or other hook, requests not addressed to the service and changes from origins it does not allow. */
export function useOwnNames(app: FastifyInstance, allowedOrigins: ReadonlySet<string>): void {
  app.addHook('onRequest', async (request) => {
    if (!addressedHere(request)) throw misdirected(request);
    const origin = request.headers.origin;
    if (origin !== undefined && !READ_ONLY_METHODS.has(request.method) && !allowedOrigins.has(origin)) {
      throw new HttpError(403, `This service takes changes only from the Morlesk application and the origins it was started with, and ${origin} is not one of them.`);
    }
  });
}

// For tests: every answer the stand-in sends is read as the pages read it, through the record its
// route declares (a refusal through the refusal record), so the stand-in cannot send what a page
// would not read. A route must declare its answers; an answer that does not fit is a fault,
// told to the test and sent as a 500 in its place, so no test passes on it.
import type { FastifyInstance, FastifyRequest, RouteOptions } from 'fastify';
import * as v from 'valibot';
import { ErrorBody } from '../../contract';

let tell: ((fault: string) => void) | null = null;

/** From now on every server checks its answers and tells `to` of each fault (a test set-up's call). */
export function checkEveryServer(to: (fault: string) => void): void {
  tell = to;
}

export const everyServerChecked = (): boolean => tell !== null;

function bodyOf(payload: unknown): { body: unknown } | { unreadable: string } {
  if (payload === undefined || payload === null || payload === '') return { body: undefined };
  if (typeof payload !== 'string') return { unreadable: 'a body that is not JSON text' };
  try {
    return { body: JSON.parse(payload) as unknown };
  } catch {
    return { unreadable: 'a body that is not JSON' };
  }
}

function declaredAnswer(request: FastifyRequest, status: number): v.GenericSchema | undefined {
  const answers = request.routeOptions.schema?.response as Record<string, v.GenericSchema> | undefined;
  return answers?.[String(status)] ?? answers?.[`${String(status)[0]}xx`];
}

/** What is wrong with one answer, or null. */
function answerFault(request: FastifyRequest, status: number, payload: unknown): string | null {
  const route = request.routeOptions.url;
  // The cross-origin preflights are the CORS plugin's, not the service's, whichever route's path
  // they match (a catch-all route takes every method).
  if (request.method === 'OPTIONS' || (route !== undefined && !route.startsWith('/api/'))) return null;
  const what = `${request.method} ${route ?? request.url} answered ${status}`;
  const sent = bodyOf(payload);
  if ('unreadable' in sent) return `${what} with ${sent.unreadable}.`;
  const schema = status >= 200 && status < 300 ? declaredAnswer(request, status) : ErrorBody;
  if (!schema) return `${what}, an answer it does not declare.`;
  const read = v.safeParse(schema, sent.body);
  if (read.success) return null;
  const issues = read.issues.map((issue) => `${v.getDotPath(issue) ?? '(the body)'}: ${issue.message}`);
  return `${what} with what its record does not allow: ${issues.join('; ')}. It sent ${JSON.stringify(sent.body)?.slice(0, 400)}`;
}

/** Turns the check on for every route registered after it; `report` is told each fault. */
export function useAnswerCheck(app: FastifyInstance, report: (fault: string) => void = tell ?? console.error): void {
  app.addHook('onRoute', (route: RouteOptions) => {
    const methods = [route.method].flat();
    if (route.url.startsWith('/api/') && methods.some((method) => method !== 'HEAD') && route.schema?.response === undefined) {
      throw new Error(`${methods.join(',')} ${route.url} declares no answer.`);
    }
  });
  app.addHook('onSend', async (request, reply, payload) => {
    const fault = answerFault(request, reply.statusCode, payload);
    if (fault === null) return payload;
    report(fault);
    reply.code(500).type('application/json; charset=utf-8');
    return JSON.stringify({ detail: fault });
  });
}

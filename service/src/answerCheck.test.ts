import cors from '@fastify/cors';
import Fastify, { type FastifyInstance } from 'fastify';
import * as v from 'valibot';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useAnswerCheck } from './answerCheck';
import { NoContent } from './schema';

const Greeting = v.object({ text: v.string(), count: v.nullish(v.number()) });

describe('the answer check of test servers', () => {
  let app: FastifyInstance;
  let told: string[];

  beforeEach(() => {
    told = [];
    app = Fastify();
    // As the service's servers do: answers go out as built.
    app.setSerializerCompiler(() => (data) => JSON.stringify(data));
    useAnswerCheck(app, (fault) => told.push(fault));
  });

  afterEach(() => app.close());

  function route(answer: () => unknown, status = 200, declared: Record<number, v.GenericSchema> = { 200: Greeting, 204: NoContent }) {
    app.get('/api/v1/probe', { schema: { response: declared } }, async (_request, reply) => {
      reply.status(status);
      return answer();
    });
  }

  it.each([
    ['an answer its record allows', () => ({ text: 'hi', count: null }), 200],
    ['no body for a declared 204', () => undefined, 204],
    ['a refusal in the refusal record', () => ({ detail: [{ msg: 'name: field required', loc: ['body', 'name'], type: 'required' }] }), 422],
  ])('lets through %s', async (_case, answer, status) => {
    route(answer, status);
    const sent = await app.inject({ url: '/api/v1/probe' });
    expect(sent.statusCode).toBe(status);
    expect(told).toEqual([]);
  });

  it.each([
    ['a field of the wrong type', () => ({ text: 7 }), 200, 'GET /api/v1/probe answered 200 with what its record does not allow: text: Invalid type: Expected string but received 7.'],
    ['a required field left out', () => ({ count: 1 }), 200, 'text: Invalid key: Expected "text" but received undefined'],
    ['a status the route does not declare', () => ({ text: 'hi' }), 201, 'GET /api/v1/probe answered 201, an answer it does not declare.'],
    ['a body where none is declared', () => ({ text: 'hi' }), 204, 'answered 204'],
    ['a refusal without its detail', () => ({ error: 'nope' }), 409, 'GET /api/v1/probe answered 409 with what its record does not allow: detail:'],
  ])('sends %s as a 500 that names the fault, and tells of it', async (_case, answer, status, fault) => {
    route(answer, status, { 200: Greeting });
    const sent = await app.inject({ url: '/api/v1/probe' });
    expect(sent.statusCode).toBe(500);
    expect((sent.json() as { detail: string }).detail).toContain(fault);
    expect(told).toEqual([(sent.json() as { detail: string }).detail]);
  });

  it('leaves a preflight alone, also where a route of every method matches its path', async () => {
    await app.register(cors, { origin: true });
    app.all('/api/v1/area/*', { schema: { response: { 200: Greeting } } }, async () => ({ text: 'hi' }));
    const sent = await app.inject({
      method: 'OPTIONS',
      url: '/api/v1/area/run',
      headers: { origin: 'morlesk://localhost', 'access-control-request-method': 'POST' },
    });
    expect(sent.statusCode).toBe(204);
    expect(told).toEqual([]);
  });

  it('refuses a route that declares no answers', () => {
    expect(() => app.get('/api/v1/careless', async () => ({}))).toThrow('GET /api/v1/careless declares no answer.');
  });
});

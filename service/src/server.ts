// The local stand-in of the trading service: one fastify app over one state object.
import cors from '@fastify/cors';
import Ajv, { type ErrorObject } from 'ajv';
import addFormats from 'ajv-formats';
import Fastify, { type FastifyError, type FastifyInstance, type FastifyRequest } from 'fastify';
import type * as v from 'valibot';
import type { ValidationItem } from '../../contract';
import { everyServerChecked, useAnswerCheck } from './answerCheck';
import { Attempts } from './attempts';
import { HttpError } from './errors';
import { useGuards } from './guards';
import { useHostileData, type HostileOptions } from './hostile';
import { useOwnNames } from './ownNames';
import { adminRoutes } from './routes/admin';
import { adminSetupRoutes } from './routes/adminSetup';
import { adminSourcesRoutes } from './routes/adminSources';
import { approvalRoutes } from './routes/approvals';
import { authRoutes } from './routes/auth';
import { brokerRoutes } from './routes/brokers';
import { devRoutes } from './routes/dev';
import { engineRoutes } from './routes/engine';
import { googleRoutes, type GoogleVerifier } from './routes/google';
import { healthRoutes } from './routes/health';
import { labRoutes } from './routes/lab';
import { marketRoutes } from './routes/market';
import { marketOverviewRoutes } from './routes/marketOverview';
import { meRoutes } from './routes/me';
import { newsRoutes } from './routes/news';
import { portfolioRoutes } from './routes/portfolio';
import { resultRoutes } from './routes/results';
import { riskRoutes } from './routes/risk';
import { screenerRoutes } from './routes/screener';
import { securityRoutes } from './routes/security';
import { strategyRoutes } from './routes/strategies';
import { stockRoutes } from './routes/stocks';
import { simRoutes } from './routes/sim';
import { telegramRoutes } from './routes/telegram';
import { walletRoutes } from './routes/wallet';
import { watchlistRoutes } from './routes/watchlists';
import { FORMATS, requestJsonSchema, type Routes } from './schema';
import { createState, type ServiceState } from './state';
import { Store } from './store';

export const APP_ORIGIN = 'morlesk://localhost';

/** Aids that only tests hand in, in-process; no start option of the service turns them on. */
export interface TestingOptions {
  /** Accounts made at such an address are operators from the start. */
  operatorAddress?: (email: string) => boolean;
  /** The test plays the Telegram bot through /api/v1/dev/telegram/start; links never take themselves up. */
  playTelegramBot?: boolean;
  /** The test may switch real-money brokers on and off through /api/v1/dev/live-trading. */
  switchLiveTrading?: boolean;
  /** Every answer is read through the record its route declares; one that does not fit goes out as a 500. */
  checkAnswers?: boolean;
}

export interface ServerOptions {
  /** Access-token lifetime in seconds; short, so clients meet refreshes. */
  accessTokenSeconds?: number;
  refreshTokenSeconds?: number;
  stepUpSeconds?: number;
  /** Development aids: the outbox, a protected demo route, Telegram links that take themselves up. */
  dev?: boolean;
  /** Origins allowed to call across origins, and to change anything; the application's own is always allowed. */
  allowedOrigins?: string[];
  /** Clock in milliseconds, for tokens and authenticator codes. */
  now?: () => number;
  logger?: boolean;
  /** The state to serve, such as one read back from disk; a fresh one otherwise. */
  state?: ServiceState;
  /** Keeps the state after each request, before the answer goes out; on failure puts it back as last kept, and throws. */
  persist?: (state: ServiceState) => void;
  /** Checks Google sign-in credentials; without one, Google sign-in is off. */
  google?: GoogleVerifier;
  testing?: TestingOptions;
  /** Hostile-data mode: answers carry markup, script addresses and ids with path syntax. */
  hostile?: boolean | HostileOptions;
}

export interface ServiceContext {
  store: Store;
  state: ServiceState;
  /** Failed tries of passwords, codes and confirmations, and requests for reset links, per account and per address. */
  attempts: Attempts;
  now: () => number;
  dev: boolean;
  google: GoogleVerifier | null;
  testing: TestingOptions;
}

declare module 'fastify' {
  interface FastifyInstance {
    service: ServiceContext;
  }
}

/** Every feature's routes, one plugin each. */
const ROUTES: Routes[] = [
  healthRoutes,
  authRoutes,
  googleRoutes,
  meRoutes,
  marketRoutes,
  devRoutes,
  securityRoutes,
  riskRoutes,
  telegramRoutes,
  stockRoutes,
  watchlistRoutes,
  adminRoutes,
  adminSetupRoutes,
  adminSourcesRoutes,
  engineRoutes,
  newsRoutes,
  marketOverviewRoutes,
  screenerRoutes,
  brokerRoutes,
  approvalRoutes,
  labRoutes,
  simRoutes,
  strategyRoutes,
  portfolioRoutes,
  resultRoutes,
  walletRoutes,
];

/** How a refusal names the types a schema expects. */
const TYPE_WORDS: Record<string, string> = {
  string: 'text',
  number: 'a number',
  integer: 'a whole number',
  boolean: 'true or false',
  array: 'a list',
  object: 'an object',
  null: 'null',
};

/** "more than 0 and at most 100", from the bounds a number schema sets. */
function bounds(schema: Record<string, unknown>): string {
  const words: [string, string][] = [
    ['minimum', 'at least'],
    ['exclusiveMinimum', 'more than'],
    ['maximum', 'at most'],
    ['exclusiveMaximum', 'less than'],
  ];
  return words
    .filter(([keyword]) => typeof schema[keyword] === 'number')
    .map(([keyword, word]) => `${word} ${String(schema[keyword])}`)
    .join(' and ');
}

/** What is wrong with a value, in words, after the field's name. */
function problem(finding: ErrorObject): string {
  const params = finding.params as Record<string, unknown>;
  const parent = (finding.parentSchema ?? {}) as Record<string, unknown>;
  switch (finding.keyword) {
    case 'required':
      return 'field required';
    case 'type':
      return `must be ${[params.type].flat().map((type) => TYPE_WORDS[String(type)] ?? String(type)).join(' or ')}`;
    case 'minLength':
      return `must be at least ${String(params.limit)} characters`;
    case 'maxLength':
      return `must be at most ${String(params.limit)} characters`;
    case 'minimum':
    case 'maximum':
    case 'exclusiveMinimum':
    case 'exclusiveMaximum':
      return `must be ${bounds(parent)}`;
    case 'minItems':
      return `must list at least ${String(params.limit)}`;
    case 'maxItems':
      return `must list at most ${String(params.limit)}`;
    case 'enum':
      return `must be one of: ${(params.allowedValues as unknown[]).map(String).join(', ')}`;
    case 'const':
      return `must be ${String(params.allowedValue)}`;
    case 'additionalProperties':
      return `has a field it does not take: ${String(params.additionalProperty)}`;
    case 'not':
      return 'is not taken here';
    case 'format': {
      const format = Object.hasOwn(FORMATS, String(params.format)) ? FORMATS[String(params.format) as keyof typeof FORMATS] : undefined;
      return format ? format.message(String(finding.data)) : `is not a valid ${String(params.format)}`;
    }
    default:
      return finding.message ?? 'is not valid';
  }
}

/**
 * Of a value that may take one of several forms, only the form it came closest to is spoken of:
 * the one with the fewest problems. The others' problems would only contradict it.
 */
function closestForms(findings: ErrorObject[]): ErrorObject[] {
  let kept = findings;
  for (const choice of findings.filter((finding) => finding.keyword === 'anyOf' || finding.keyword === 'oneOf')) {
    const prefix = `${choice.schemaPath}/`;
    const byForm = new Map<string, ErrorObject[]>();
    for (const finding of kept.filter((f) => f.schemaPath.startsWith(prefix))) {
      const form = finding.schemaPath.slice(prefix.length).split('/')[0] ?? '';
      byForm.set(form, [...(byForm.get(form) ?? []), finding]);
    }
    if (byForm.size === 0) continue;
    const closest = [...byForm.values()].sort((a, b) => a.length - b.length)[0] ?? [];
    kept = kept.filter((finding) => finding !== choice && (!finding.schemaPath.startsWith(prefix) || closest.includes(finding)));
  }
  return kept;
}

/**
 * Turns the schema checker's findings into the service's validation items, in the order the
 * schema lists its fields, so one refusal reads like the form it answers.
 */
function validationItems(findings: ErrorObject[], where: string, request: FastifyRequest): ValidationItem[] {
  const schema = (request.routeOptions.schema as Record<string, v.GenericSchema | undefined> | undefined)?.[where];
  const order = schema && 'entries' in schema ? Object.keys(schema.entries as object) : [];
  const items = closestForms(findings).map((finding) => {
    const path = finding.instancePath
      .split('/')
      .filter((segment) => segment !== '')
      .map((segment) => (/^\d+$/.test(segment) ? Number(segment) : segment.replace(/~1/g, '/').replace(/~0/g, '~')));
    const missing = finding.keyword === 'required' ? String((finding.params as { missingProperty?: unknown }).missingProperty ?? '') : '';
    const loc = [where, ...path, ...(missing ? [missing] : [])];
    // A list's items are named by the list: "approved_symbols: not a ticker: 1X".
    const field = loc.slice(1).filter((segment) => typeof segment === 'string').join('.');
    const msg = field ? `${field}: ${problem(finding)}` : `${where === 'body' ? 'Request body' : where} ${problem(finding)}`;
    return { msg, loc, type: finding.keyword };
  });
  const rank = (item: ValidationItem) => {
    const index = order.indexOf(String(item.loc?.[1]));
    return index < 0 ? order.length : index;
  };
  return items.sort((a, b) => rank(a) - rank(b));
}

/**
 * Schema checkers of the JSON Schema form of a route's request schemas: every problem of a
 * request in one refusal; a body is taken as sent (a number sent as text is refused), while path
 * and query fields, which are text on the wire, are read as the types their schema names.
 */
function schemaChecker(coerceTypes: boolean | 'array') {
  const ajv = new Ajv({ allErrors: true, verbose: true, coerceTypes, useDefaults: true, allowUnionTypes: true });
  addFormats(ajv);
  for (const [name, format] of Object.entries(FORMATS)) ajv.addFormat(name, { type: 'string', validate: format.validate });
  return ajv;
}

// One pair for every server: each schema is turned into a check once, however many servers tests build.
const bodyChecker = schemaChecker(false);
const otherChecker = schemaChecker('array');

function checkOf({ schema, method, url, httpPart = 'body' }: { schema: v.GenericSchema; method?: string; url?: string; httpPart?: string }) {
  return (httpPart === 'body' ? bodyChecker : otherChecker).compile(requestJsonSchema(schema, `${method ?? ''} ${url ?? ''} ${httpPart}`));
}

export async function buildServer(options: ServerOptions = {}): Promise<FastifyInstance> {
  const now = options.now ?? Date.now;
  const state = options.state ?? createState();
  const store = new Store(
    state,
    {
      accessSeconds: options.accessTokenSeconds ?? 900,
      refreshSeconds: options.refreshTokenSeconds ?? 30 * 24 * 3600,
      stepUpSeconds: options.stepUpSeconds ?? 300,
    },
    now,
  );
  // A request without a Host reaches the service's own check, which says what it answers to.
  const app = Fastify({ logger: options.logger ?? false, bodyLimit: 1024 * 1024, http: { requireHostHeader: false } });
  app.decorate('service', { store, state, attempts: new Attempts(), now, dev: options.dev === true, google: options.google ?? null, testing: options.testing ?? {} });
  app.setValidatorCompiler(checkOf);
  // Answers go out as built: a serializer from the answer schemas would drop and coerce fields,
  // hiding the very faults the answer check is there to find.
  app.setSerializerCompiler(() => (data) => JSON.stringify(data));

  const origins = new Set([APP_ORIGIN, ...(options.allowedOrigins ?? [])]);
  // First of all hooks: what it refuses reaches no other hook before the answer, no parser and no route.
  useOwnNames(app, origins);
  await app.register(cors, {
    origin: (origin, done) => done(null, origin !== undefined && origins.has(origin)),
    methods: ['GET', 'POST', 'PUT', 'DELETE'],
    allowedHeaders: ['Content-Type', 'Authorization', 'X-Step-Up', 'X-Turnstile-Token'],
    credentials: false,
    maxAge: 600,
  });

  // Clients send the JSON content type on every call, bodiless GETs and DELETEs included.
  app.removeContentTypeParser('application/json');
  app.addContentTypeParser('application/json', { parseAs: 'string' }, (_request, body, done) => {
    const text = typeof body === 'string' ? body : body.toString('utf8');
    if (text.trim() === '') {
      done(null, undefined);
      return;
    }
    try {
      done(null, JSON.parse(text) as unknown);
    } catch {
      done(new HttpError(400, 'The request body is not valid JSON.'), undefined);
    }
  });

  app.setErrorHandler((error: FastifyError | HttpError, request, reply) => {
    if (error instanceof HttpError) return reply.status(error.status).headers(error.headers).send({ detail: error.detail });
    // Schema refusals keep the service's validation shape: a list of {msg, loc, type}.
    if ('validation' in error && Array.isArray(error.validation)) {
      const findings = error.validation as unknown as ErrorObject[];
      return reply.status(422).send({ detail: validationItems(findings, error.validationContext ?? 'body', request) });
    }
    const status = 'statusCode' in error && typeof error.statusCode === 'number' ? error.statusCode : 500;
    if (status >= 500) {
      request.log.error(error);
      return reply.status(500).send({ detail: 'Internal server error' });
    }
    return reply.status(status).send({ detail: error.message });
  });
  app.setNotFoundHandler((_request, reply) => reply.status(404).send({ detail: 'Not Found' }));

  const persist = options.persist;
  if (persist) {
    // Each change is on disk before the answer that reports it leaves; when it cannot be
    // written, the answer says so instead of reporting success, and persist has put the state
    // back as it was, so the next request does not write the change after all.
    app.addHook('onSend', async (request, reply, payload) => {
      try {
        persist(state);
        return payload;
      } catch (error) {
        request.log.error(error);
        reply.code(500).type('application/json; charset=utf-8');
        return JSON.stringify({ detail: 'The service could not save this change. Try again.' });
      }
    });
  }

  if (options.hostile) useHostileData(app, options.hostile === true ? {} : options.hostile);
  // After the hooks that rewrite an answer, so the check reads what goes out.
  if (options.testing?.checkAnswers === true || everyServerChecked()) useAnswerCheck(app);
  useGuards(app);
  for (const routes of ROUTES) await app.register(routes);
  return app;
}

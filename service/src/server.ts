// The local stand-in of the trading service: one fastify app, in memory.
import cors from '@fastify/cors';
import Fastify, { type FastifyError, type FastifyInstance, type FastifyPluginAsync, type FastifySchemaValidationError } from 'fastify';
import type { ValidationItem } from '../../contract';
import { HttpError } from './errors';
import { approvalRoutes } from './routes/approvals';
import { authRoutes } from './routes/auth';
import { brokerRoutes } from './routes/brokers';
import { devRoutes } from './routes/dev';
import { engineRoutes } from './routes/engine';
import { googleRoutes } from './routes/google';
import { healthRoutes } from './routes/health';
import { marketRoutes } from './routes/market';
import { meRoutes } from './routes/me';
import { portfolioRoutes } from './routes/portfolio';
import { resultRoutes } from './routes/results';
import { riskRoutes } from './routes/risk';
import { securityRoutes } from './routes/security';
import { strategyRoutes } from './routes/strategies';
import { stockRoutes } from './routes/stocks';
import { telegramRoutes } from './routes/telegram';
import { walletRoutes } from './routes/wallet';
import { watchlistRoutes } from './routes/watchlists';
import { createState, type ServiceState } from './state';
import { Store } from './store';

export const APP_ORIGIN = 'morlesk://localhost';

export interface ServerOptions {
  /** Access-token lifetime in seconds; short, so clients meet refreshes. */
  accessTokenSeconds?: number;
  refreshTokenSeconds?: number;
  stepUpSeconds?: number;
  /** Development aids: the outbox and a protected demo route. */
  dev?: boolean;
  /** Everything of dev, plus calls that let tests set up accounts. */
  test?: boolean;
  /** Origins allowed to call across origins; the application's own is always allowed. */
  allowedOrigins?: string[];
  /** Clock in milliseconds, for tokens and authenticator codes. */
  now?: () => number;
  logger?: boolean;
}

export interface ServiceContext {
  store: Store;
  state: ServiceState;
  now: () => number;
  dev: boolean;
  test: boolean;
}

declare module 'fastify' {
  interface FastifyInstance {
    service: ServiceContext;
  }
}

/** Every feature's routes, one plugin each. */
const ROUTES: FastifyPluginAsync[] = [
  healthRoutes,
  authRoutes,
  googleRoutes,
  meRoutes,
  marketRoutes,
  devRoutes,
  securityRoutes,
  riskRoutes,
  telegramRoutes,
  brokerRoutes,
  approvalRoutes,
  stockRoutes,
  watchlistRoutes,
  strategyRoutes,
  engineRoutes,
  portfolioRoutes,
  resultRoutes,
  walletRoutes,
];

/** Turns the schema checker's findings into the service's validation items. */
function validationItems(findings: FastifySchemaValidationError[], where: string): ValidationItem[] {
  return findings.map((finding) => {
    const path = finding.instancePath.split('/').filter((part) => part !== '');
    const missing = finding.keyword === 'required' ? String((finding.params as { missingProperty?: unknown }).missingProperty ?? '') : '';
    const loc = [where, ...path, ...(missing ? [missing] : [])];
    const field = loc.slice(1).join('.') || where;
    const msg = missing ? `${field}: field required` : `${field}: ${finding.message ?? 'is not valid'}`;
    return { msg, loc, type: finding.keyword };
  });
}

export async function buildServer(options: ServerOptions = {}): Promise<FastifyInstance> {
  const now = options.now ?? Date.now;
  const test = options.test === true;
  const store = new Store(
    {
      accessSeconds: options.accessTokenSeconds ?? 900,
      refreshSeconds: options.refreshTokenSeconds ?? 30 * 24 * 3600,
      stepUpSeconds: options.stepUpSeconds ?? 300,
    },
    now,
  );
  const app = Fastify({ logger: options.logger ?? false, bodyLimit: 1024 * 1024 });
  app.decorate('service', { store, state: createState(), now, dev: options.dev === true || test, test });

  const origins = new Set([APP_ORIGIN, ...(options.allowedOrigins ?? [])]);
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
    if (error instanceof HttpError) return reply.status(error.status).send({ detail: error.detail });
    // Schema refusals keep the service's validation shape: a list of {msg, loc, type}.
    if ('validation' in error && Array.isArray(error.validation)) {
      return reply.status(422).send({ detail: validationItems(error.validation, error.validationContext ?? 'body') });
    }
    const status = 'statusCode' in error && typeof error.statusCode === 'number' ? error.statusCode : 500;
    if (status >= 500) {
      request.log.error(error);
      return reply.status(500).send({ detail: 'Internal server error' });
    }
    return reply.status(status).send({ detail: error.message });
  });
  app.setNotFoundHandler((_request, reply) => reply.status(404).send({ detail: 'Not Found' }));

  for (const routes of ROUTES) await app.register(routes);
  return app;
}

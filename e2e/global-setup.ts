// Once per end-to-end run: the shell's page server (through its loopback adapter) with pages
// built for the stand-in service, and the service itself in test mode.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { FastifyInstance } from 'fastify';
import type { TestProject } from 'vitest/node';
import { ensureDemoAccounts } from '../service/src/demo';
import { E2E_START, isTestOperatorAddress, runningClock, testServer } from '../service/src/testing';
import { apiUrl } from '../vite.config';
import { buildPageServer, startPageServer } from './page-server';

declare module 'vitest' {
  export interface ProvidedContext {
    appOrigin: string;
    serviceUrl: string;
    /** The page server program, for tests that serve other pages with it. */
    pageServer: string;
    /** What the service's clock is ahead of the real one: it started at E2E_START. */
    clockOffset: number;
    /** The demo account as `scripts/run` makes it, with the history its strategies made. */
    demoAccount: { email: string; password: string };
  }
}

/** Short, so the runs meet expired access tokens and renewals. */
const ACCESS_TOKEN_SECONDS = 10;
const PORT_WAIT_MS = 90_000;

/** The service address the build points at, which must be plain HTTP on loopback. */
function servicePort(serviceUrl: string): number {
  const url = new URL(serviceUrl);
  if (url.protocol !== 'http:' || !['127.0.0.1', 'localhost'].includes(url.hostname)) {
    throw new Error(`end-to-end tests need a loopback http service address, the build points at ${serviceUrl}`);
  }
  return Number(url.port || 80);
}

/** Another run may still hold the port for a moment; wait for it rather than fail at once. */
async function listenWhenFree(service: FastifyInstance, port: number): Promise<void> {
  const deadline = Date.now() + PORT_WAIT_MS;
  for (;;) {
    try {
      await service.listen({ host: '127.0.0.1', port });
      return;
    } catch (error) {
      const busy = (error as { code?: unknown }).code === 'EADDRINUSE';
      if (!busy || Date.now() > deadline) throw error;
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const serviceUrl = apiUrl();
  const port = servicePort(serviceUrl);
  const pageServer = buildPageServer(serviceUrl);
  const site = await startPageServer(pageServer);
  const clockOffset = E2E_START - Date.now();
  const service = await testServer({
    now: runningClock(clockOffset),
    accessTokenSeconds: ACCESS_TOKEN_SECONDS,
    allowedOrigins: [site.origin],
    testing: { operatorAddress: isTestOperatorAddress, switchLiveTrading: true },
  });
  try {
    await listenWhenFree(service, port);
  } catch (error) {
    await site.close();
    throw new Error(`cannot start the stand-in service on ${serviceUrl} (is another one running?): ${String(error)}`);
  }

  project.provide('appOrigin', site.origin);
  project.provide('serviceUrl', serviceUrl);
  project.provide('pageServer', pageServer);
  project.provide('clockOffset', clockOffset);
  const kept = await mkdtemp(path.join(tmpdir(), 'e2e-demo-'));
  const { demo } = await ensureDemoAccounts(service, path.join(kept, 'demo-accounts.json'));
  project.provide('demoAccount', { email: demo.email, password: demo.password });
  return async () => {
    await service.close();
    await site.close();
    await rm(kept, { recursive: true, force: true });
  };
}

// Once per end-to-end run: a page build that points at the stand-in service,
// the service itself with the test aids handed in, and the build served with the shell's policy.
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { FastifyInstance } from 'fastify';
import type { TestProject } from 'vitest/node';
import { isTestOperatorAddress, testServer } from '../service/src/testing';
import { apiUrl } from '../vite.config';
import { storedPolicy } from './policy';
import { bundleOf, serveSite, type StaticSite } from './static-server';

declare module 'vitest' {
  export interface ProvidedContext {
    appOrigin: string;
    serviceUrl: string;
  }
}

const ROOT = new URL('..', import.meta.url).pathname;
const DIST = join(ROOT, 'dist/web');
/** Short, so the runs meet expired access tokens and renewals. */
const ACCESS_TOKEN_SECONDS = 10;
const SITE_PORT = 4173;
const PORT_WAIT_MS = 90_000;

function newestChange(path: string): number {
  const stat = statSync(path);
  if (!stat.isDirectory()) return stat.mtimeMs;
  return Math.max(stat.mtimeMs, ...readdirSync(path).map((name) => newestChange(join(path, name))));
}

/** A build is fresh when it is newer than every source and points at this service. */
function buildIsFresh(serviceUrl: string): boolean {
  try {
    const built = statSync(join(DIST, 'index.html')).mtimeMs;
    const sources = ['web', 'vite.config.ts', 'config/api-url', 'package.json'].map((p) => newestChange(join(ROOT, p)));
    return built >= Math.max(...sources) && bundleOf(DIST).includes(serviceUrl);
  } catch {
    return false;
  }
}

function build(): void {
  const result = spawnSync('npx', ['vite', 'build'], { cwd: ROOT, encoding: 'utf8', stdio: 'pipe' });
  if (result.status !== 0) throw new Error(`page build failed:\n${result.stdout}\n${result.stderr}`);
}

/** The service address the build points at, which must be plain HTTP on loopback. */
function servicePort(serviceUrl: string): number {
  const url = new URL(serviceUrl);
  if (url.protocol !== 'http:' || !['127.0.0.1', 'localhost'].includes(url.hostname)) {
    throw new Error(`end-to-end tests need a loopback http service address, the build points at ${serviceUrl}`);
  }
  return Number(url.port || 80);
}

async function serve(policy: string): Promise<StaticSite> {
  try {
    return await serveSite(DIST, policy, SITE_PORT);
  } catch {
    return serveSite(DIST, policy, 0);
  }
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
  if (!buildIsFresh(serviceUrl)) build();

  const policy = storedPolicy(readFileSync(join(ROOT, 'config/content-security-policy'), 'utf8'), new URL(serviceUrl).origin);
  const site = await serve(policy);
  const service = await testServer({
    accessTokenSeconds: ACCESS_TOKEN_SECONDS,
    allowedOrigins: [site.origin],
    testing: { operatorAddress: isTestOperatorAddress },
  });
  try {
    await listenWhenFree(service, port);
  } catch (error) {
    await site.close();
    throw new Error(`cannot start the stand-in service on ${serviceUrl} (is another one running?): ${String(error)}`);
  }

  project.provide('appOrigin', site.origin);
  project.provide('serviceUrl', serviceUrl);
  return async () => {
    await service.close();
    await site.close();
  };
}

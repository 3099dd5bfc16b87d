// The shell's own page server, reached over loopback HTTP through a test-only adapter
// (shell/testserver): Chromium gets the bytes, headers, policy and nonces the shell gives its web view.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const ROOT = new URL('..', import.meta.url).pathname;
const TARGET = 'morlesk-test-page-server';
const START_MS = 30_000;

export interface PageSite {
  origin: string;
  close(): Promise<void>;
}

/** The service address a CMake tree was configured with, or null when it has none. */
function configuredApiUrl(buildDir: string): string | null {
  const cache = join(buildDir, 'CMakeCache.txt');
  if (!existsSync(cache)) return null;
  const line = readFileSync(cache, 'utf8').match(/^MORLESK_API_URL:STRING=(.*)$/m);
  return line?.[1] ?? null;
}

function run(command: string, args: string[], env: NodeJS.ProcessEnv): void {
  const result = spawnSync(command, args, { cwd: ROOT, env, encoding: 'utf8', stdio: 'pipe' });
  if (result.status !== 0) {
    throw new Error(`${command} ${args.join(' ')} failed:\n${result.stdout}\n${result.stderr}`);
  }
}

/**
 * Builds the adapter with pages that point at `serviceUrl`: in the shell's own tree when that one
 * was configured for this address (the full test run builds it first), else in a small tree of its
 * own without the GTK application. Returns the program's path.
 */
export function buildPageServer(serviceUrl: string): string {
  const shared = join(ROOT, 'build/shell');
  const own = join(ROOT, 'build/e2e');
  const buildDir = configuredApiUrl(shared) === serviceUrl ? shared : own;
  const env = { ...process.env, MORLESK_API_URL: serviceUrl };
  if (buildDir === own && configuredApiUrl(own) !== serviceUrl) {
    // The shell's own build holds warnings as errors; this one only serves pages to the tests.
    run('cmake', ['-S', 'shell', '-B', own, '-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DMORLESK_GUI=OFF', '-DMORLESK_WERROR=OFF'], env);
  }
  run('cmake', ['--build', buildDir, '--target', TARGET, `-j${cpus().length}`], env);
  return join(buildDir, 'testserver', TARGET);
}

/** Starts the adapter on a free loopback port; it serves until `close` (or until this process ends). */
export function startPageServer(program: string, pages: 'app' | 'chart-page' = 'app'): Promise<PageSite> {
  const child = spawn(program, ['--pages', pages, '--port', '0'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const close = async (): Promise<void> => {
    // Closing its input stops the server; the signal is for one that does not listen.
    child.stdin.end();
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
  };
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      void close();
      reject(new Error(`${program} did not report its address within ${START_MS / 1000}s`));
    }, START_MS);
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`${program} ended with status ${code} before listening`)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      const origin = /^listening (http:\/\/127\.0\.0\.1:\d+)$/.exec(line)?.[1];
      if (!origin) {
        void close();
        reject(new Error(`${program} said: ${line}`));
        return;
      }
      resolve({ origin, close });
    });
  });
}

// Serves the page build on loopback the way the shell serves it from memory:
// the same lookup with fallback to the start page, and the policy header on HTML.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { hashSource, policyForPage } from './policy';

const CONTENT_TYPES: Record<string, string> = {
  '.css': 'text/css',
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.png': 'image/png',
  '.ico': 'image/vnd.microsoft.icon',
  '.txt': 'text/plain',
};

export interface StaticSite {
  origin: string;
  close(): Promise<void>;
}

/** The one script bundle of the build; its hash goes into every page's script-src. */
export function bundleOf(root: string): Buffer {
  const scripts = readdirSync(join(root, 'assets')).filter((name) => name.endsWith('.js'));
  if (scripts.length !== 1) throw new Error(`expected one script bundle in ${root}/assets, found ${scripts.length}`);
  return readFileSync(join(root, 'assets', scripts[0] as string));
}

function isFile(path: string): boolean {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

/** The file for a request path: itself, then with ".html", then its index, then the start page. */
export function lookup(root: string, requestPath: string): string {
  let path: string;
  try {
    path = decodeURIComponent(requestPath.split(/[?#]/)[0] ?? '/');
  } catch {
    path = '/';
  }
  path = path.replace(/\/$/, '').replace(/^\//, '') || 'index.html';
  const base = resolve(root);
  for (const candidate of [path, `${path}.html`, `${path}/index.html`]) {
    const full = resolve(base, candidate);
    // Nothing outside the build is ever served.
    if ((full === base || full.startsWith(base + sep)) && isFile(full)) return full;
  }
  return join(base, 'index.html');
}

export function serveSite(root: string, policy: string, port: number): Promise<StaticSite> {
  const scriptHashes = [hashSource(bundleOf(root))];
  const server: Server = createServer((request, response) => {
    const file = lookup(root, request.url ?? '/');
    const type = CONTENT_TYPES[extname(file)] ?? 'text/html';
    if (file.endsWith('.html')) {
      const { page, header } = policyForPage(readFileSync(file, 'utf8'), policy, scriptHashes);
      response.writeHead(200, { 'Content-Type': type, 'Content-Security-Policy': header, 'Cache-Control': 'no-store' });
      response.end(page);
      return;
    }
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    response.end(readFileSync(file));
  });
  return new Promise((resolveSite, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const address = server.address();
      const actual = typeof address === 'object' && address ? address.port : port;
      resolveSite({
        origin: `http://127.0.0.1:${actual}`,
        close: () => new Promise((done) => server.close(() => done())),
      });
    });
  });
}

// Serves a built pages folder on loopback for the browser the benchmarks compare against.
// Usage: node static-server.mjs <folder>; prints "port N" once listening.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const dir = path.resolve(process.argv[2]);
const types = { html: 'text/html', js: 'text/javascript', css: 'text/css', svg: 'image/svg+xml', png: 'image/png', json: 'application/json' };

// Everything, the request target's parsing too, is inside the try: one odd request must not end the
// server in the middle of a benchmark.
async function serve(req, res) {
  try {
    const pathname = new URL(req.url ?? '/', 'http://x').pathname;
    const file = path.join(dir, pathname === '/' ? 'index.html' : path.normalize(pathname));
    if (!file.startsWith(dir + path.sep)) throw new Error('outside the folder');
    const body = await readFile(file);
    res.setHeader('Content-Type', types[file.slice(file.lastIndexOf('.') + 1)] ?? 'application/octet-stream');
    res.end(body);
  } catch {
    res.statusCode = 404;
    res.end();
  }
}

const server = createServer((req, res) => void serve(req, res));
server.listen(0, '127.0.0.1', () => console.log(`port ${server.address().port}`));

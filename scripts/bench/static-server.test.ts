import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const folder = mkdtempSync(join(tmpdir(), 'static-server-'));
let server: ChildProcess;
let port = 0;

beforeAll(async () => {
  writeFileSync(join(folder, 'index.html'), '<p>pages</p>');
  server = spawn(process.execPath, [join(import.meta.dirname, 'static-server.mjs'), folder]);
  port = await new Promise<number>((resolve, reject) => {
    server.stdout?.on('data', (chunk: Buffer) => {
      const found = /port (\d+)/.exec(String(chunk));
      if (found) resolve(Number(found[1]));
    });
    server.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
});

afterAll(() => {
  server.kill();
  rmSync(folder, { recursive: true, force: true });
});

/** The status line the server answers a raw request line with. */
function statusOf(requestLine: string): Promise<string> {
  return new Promise((resolve, reject) => {
    let answer = '';
    const socket = connect(port, '127.0.0.1', () => socket.write(`${requestLine}\r\nHost: x\r\nConnection: close\r\n\r\n`));
    socket.on('data', (chunk) => (answer += String(chunk)));
    socket.on('error', reject);
    socket.on('close', () => resolve(answer.split('\r\n')[0] ?? ''));
  });
}

describe('the benchmarks’ static server', () => {
  it.each([
    ['a target that is no URL', 'GET http://[ HTTP/1.1', 'HTTP/1.1 404 Not Found'],
    ['the folder’s index', 'GET / HTTP/1.1', 'HTTP/1.1 200 OK'],
    ['a path out of the folder', 'GET /../../etc/passwd HTTP/1.1', 'HTTP/1.1 404 Not Found'],
    ['a file that is not there', 'GET /missing.js HTTP/1.1', 'HTTP/1.1 404 Not Found'],
  ])('answers %s and keeps serving', async (_case, requestLine, status) => {
    expect(await statusOf(requestLine)).toBe(status);
    expect(await statusOf('GET /index.html HTTP/1.1')).toBe('HTTP/1.1 200 OK');
  });
});

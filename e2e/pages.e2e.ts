// The guide and legal pages in Chromium, served with the shell's policy header.
import { createServer, type Server } from 'node:http';
import { randomBytes } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dist = path.join(repo, 'dist', 'web');

// ---- a stand-in for the shell's page server ---------------------------------------------------
async function storedPolicy(): Promise<string> {
  const text = (await readFile(path.join(repo, 'config', 'content-security-policy'), 'utf8')).trim();
  const api = new URL((await readFile(path.join(repo, 'config', 'api-url'), 'utf8')).trim());
  return text.replace('{service-origin}', api.origin);
}

async function serve(policy: string): Promise<{ server: Server; origin: string }> {
  const server = createServer(async (req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname).replace(/\/$/, '');
    const candidates = [pathname || '/index.html', `${pathname}.html`, `${pathname}/index.html`, '/index.html'];
    for (const key of candidates) {
      let body: Buffer;
      try {
        body = await readFile(path.join(dist, path.normalize(key)));
      } catch {
        continue;
      }
      const ext = key.slice(key.lastIndexOf('.') + 1);
      const type = { html: 'text/html', css: 'text/css', js: 'text/javascript', svg: 'image/svg+xml' }[ext] ?? 'text/html';
      res.setHeader('Content-Type', type);
      if (ext === 'html') {
        const nonces: string[] = [];
        const text = body.toString('utf8').replaceAll('__SHELL_STYLE_NONCE__', () => {
          nonces.push(randomBytes(8).readBigUInt64BE().toString());
          return nonces.at(-1)!;
        });
        body = Buffer.from(text);
        const csp = nonces.length
          ? policy.replace(/style-src ([^;]*)/, (_m, s: string) => `style-src ${s} ${nonces.map((n) => `'nonce-${n}'`).join(' ')}`)
          : policy;
        res.setHeader('Content-Security-Policy', csp);
      }
      res.end(body);
      return;
    }
    res.statusCode = 404;
    res.end();
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('server has no port');
  return { server, origin: `http://127.0.0.1:${address.port}` };
}

// ---- reading a screenshot ----------------------------------------------------------------------
// How many different colours an 8-bit RGB(A) PNG holds, up to `limit`.
function distinctColours(png: Buffer, limit = 64): number {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const channels = png[25] === 6 ? 4 : 3;
  const idat: Buffer[] = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows: Buffer[] = [];
  let prev = Buffer.alloc(stride);
  const colours = new Set<number>();
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)]!;
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? row[x - channels]! : 0;
      const b = prev[x]!;
      const c = x >= channels ? prev[x - channels]! : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter]!;
      row[x] = (row[x]! + predictor) & 0xff;
    }
    for (let x = 0; x < stride; x += channels) colours.add((row[x]! << 16) | (row[x + 1]! << 8) | row[x + 2]!);
    if (colours.size >= limit) return colours.size;
    rows.push(row);
    prev = row;
  }
  return colours.size;
}

// ---- the tests ---------------------------------------------------------------------------------
let browser: Browser;
let server: Server;
let origin: string;

beforeAll(async () => {
  ({ server, origin } = await serve(await storedPolicy()));
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await new Promise((resolve) => server?.close(resolve));
});

interface Watched {
  page: Page;
  problems: string[];
}

// A page that records every policy violation, console error and failed request.
async function open(pathname: string): Promise<Watched> {
  const page = await browser.newPage({ viewport: { width: 1100, height: 800 } });
  const problems: string[] = [];
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });
  await page.exposeFunction('reportViolation', (text: string) => problems.push(`policy: ${text}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      (window as unknown as { reportViolation: (t: string) => void }).reportViolation(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  await page.goto(origin + pathname, { waitUntil: 'load' });
  return { page, problems };
}

const css = (page: Page, selector: string, property: string) =>
  page.locator(selector).first().evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), property);

describe('guide pages', () => {
  it.each([
    ['/setup', 'Set up Morlesk for free', '860px'],
    ['/api-keys.html', 'API keys for Morlesk', '900px'],
  ])('%s renders with its own styling and no policy violation', async (pathname, heading, width) => {
    const { page, problems } = await open(pathname);
    try {
      await expect(page.getByRole('heading', { level: 1, name: heading }).isVisible()).resolves.toBe(true);
      expect(await css(page, 'body', 'background-color')).toBe('rgb(5, 7, 13)');
      expect(await css(page, 'h1', 'font-size')).toBe('26px');
      expect(await css(page, 'main', 'max-width')).toBe(width);
      // The nonce the server drew is the one the browser applied.
      const nonce = await page.locator('style').evaluate((el) => (el as HTMLStyleElement).nonce);
      expect(nonce).toMatch(/^\d+$/);
      const shot = await page.screenshot({ fullPage: false });
      expect(distinctColours(shot)).toBeGreaterThan(8);
      expect(problems).toEqual([]);
    } finally {
      await page.close();
    }
  });

  it('outside links of the setup guide open a new window without opener', async () => {
    const { page } = await open('/setup.html');
    try {
      const signUp = page.getByRole('link', { name: 'Open Alpaca sign-up' });
      expect(await signUp.getAttribute('target')).toBe('_blank');
      expect(await signUp.getAttribute('rel')).toBe('noopener noreferrer');
    } finally {
      await page.close();
    }
  });
});

describe('legal pages', () => {
  it.each([
    ['/legal/terms.html', 'Terms of Use'],
    ['/legal/risk.html', 'Risk disclosure'],
    ['/legal/privacy.html', 'Privacy'],
  ])('%s renders with the shared sheet and its icon', async (pathname, heading) => {
    const { page, problems } = await open(pathname);
    try {
      await expect(page.getByRole('heading', { level: 1, name: heading }).isVisible()).resolves.toBe(true);
      expect(await css(page, 'body', 'background-color')).toBe('rgb(5, 7, 13)');
      expect(await css(page, 'h1', 'font-size')).toBe('34px');
      expect(await css(page, 'section.doc', 'max-width')).toBe('780px');
      const brand = page.getByRole('link', { name: 'Morlesk', exact: true });
      expect(await brand.evaluate((a) => (a as HTMLAnchorElement).href)).toBe(`${origin}/`);
      expect(await brand.locator('img').evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBeGreaterThan(0);
      expect(problems).toEqual([]);
    } finally {
      await page.close();
    }
  });

  it('relative links move between the legal pages inside /legal/', async () => {
    const { page, problems } = await open('/legal/terms.html');
    try {
      await page.getByRole('link', { name: 'Risk Disclosure', exact: true }).click();
      await page.waitForURL(`${origin}/legal/risk.html`);
      await page.getByRole('link', { name: 'Terms of Use' }).click();
      await page.waitForURL(`${origin}/legal/terms.html`);
      await page.getByRole('link', { name: 'Privacy', exact: true }).first().click();
      await page.waitForURL(`${origin}/legal/privacy.html`);
      expect(await css(page, 'body', 'background-color')).toBe('rgb(5, 7, 13)');
      expect(problems).toEqual([]);
      await page.getByRole('link', { name: 'Back to Morlesk' }).click();
      await page.waitForURL(`${origin}/`);
    } finally {
      await page.close();
    }
  });
});

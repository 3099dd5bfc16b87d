// The chart kit and the style sheet in Chromium: a test-only page (e2e/chart-page) draws the kit
// and the real frame with the product sheet, served on loopback under the shell's policy.
import { createServer, type Server } from 'node:http';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { chromium, type Browser, type BrowserContext, type Page, type Route } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const pageDir = path.join(repo, 'dist', 'chart-page');
const shotDir = path.join(repo, 'test-results', 'charts');

const PRICE_CHART = 'Price chart with moving averages, Bollinger Bands and volume';
const THEMES = ['dark', 'light'] as const;
type Theme = (typeof THEMES)[number];

// Colours the price chart must draw with, taken from the sheet's tokens.
const CANDLE_COLOURS: Record<Theme, { good: string; bad: string; c1: string }> = {
  dark: { good: '#34d399', bad: '#fb7185', c1: '#38bdf8' },
  light: { good: '#0b8a5a', bad: '#c62f45', c1: '#1f5fd6' },
};

// ---- serving the page --------------------------------------------------------------------------
async function policy(): Promise<string> {
  const text = (await readFile(path.join(repo, 'config', 'content-security-policy'), 'utf8')).trim();
  const api = new URL((await readFile(path.join(repo, 'config', 'api-url'), 'utf8')).trim());
  return text.replace('{service-origin}', api.origin);
}

async function serve(dir: string, csp: string): Promise<{ server: Server; origin: string }> {
  const types: Record<string, string> = { html: 'text/html', css: 'text/css', js: 'text/javascript', map: 'application/json' };
  const server = createServer(async (req, res) => {
    const pathname = new URL(req.url ?? '/', 'http://x').pathname;
    const file = pathname === '/' ? 'index.html' : path.normalize(decodeURIComponent(pathname)).replace(/^[/\\]+/, '');
    if (file.startsWith('..')) {
      res.statusCode = 404;
      res.end();
      return;
    }
    try {
      const body = await readFile(path.join(dir, file));
      const ext = file.slice(file.lastIndexOf('.') + 1);
      res.setHeader('Content-Type', types[ext] ?? 'application/octet-stream');
      if (ext === 'html') res.setHeader('Content-Security-Policy', csp);
      res.end(body);
    } catch {
      res.statusCode = pathname === '/favicon.ico' ? 204 : 404;
      res.end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('server has no port');
  return { server, origin: `http://127.0.0.1:${address.port}` };
}

// ---- reading screenshots -----------------------------------------------------------------------
interface Picture {
  width: number;
  height: number;
  /** RGB triplets, row by row. */
  rgb: Uint8Array;
}

function decodePng(png: Buffer): Picture {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  if (png[24] !== 8 || png[28] !== 0) throw new Error('only 8-bit, non-interlaced PNG');
  const channels = png[25] === 6 ? 4 : png[25] === 2 ? 3 : 0;
  if (!channels) throw new Error(`PNG colour type ${png[25]}`);
  const idat: Buffer[] = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rgb = new Uint8Array(width * height * 3);
  let prev = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)]!;
    const row = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? row[x - channels]! : 0;
      const b = prev[x]!;
      const c = x >= channels ? prev[x - channels]! : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a);
      const pb = Math.abs(p - b);
      const pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter]!;
      row[x] = (row[x]! + predictor) & 0xff;
    }
    for (let x = 0; x < width; x++) rgb.set(row.subarray(x * channels, x * channels + 3), (y * width + x) * 3);
    prev = row;
  }
  return { width, height, rgb };
}

function distinctColours(pic: Picture): number {
  const seen = new Set<number>();
  for (let i = 0; i < pic.rgb.length; i += 3) seen.add((pic.rgb[i]! << 16) | (pic.rgb[i + 1]! << 8) | pic.rgb[i + 2]!);
  return seen.size;
}

function pixelsOf(pic: Picture, hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  let n = 0;
  for (let i = 0; i < pic.rgb.length; i += 3) if (pic.rgb[i] === r && pic.rgb[i + 1] === g && pic.rgb[i + 2] === b) n++;
  return n;
}

/** Share of pixels that differ between two pictures of the same size. */
function differingShare(a: Picture, b: Picture): number {
  expect([a.width, a.height]).toEqual([b.width, b.height]);
  let differ = 0;
  for (let i = 0; i < a.rgb.length; i += 3) {
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) differ++;
  }
  return differ / (a.width * a.height);
}

async function shot(target: Page | ReturnType<Page['getByRole']>, name: string): Promise<Picture> {
  const png = await target.screenshot();
  await writeFile(path.join(shotDir, `${name}.png`), png);
  return decodePng(png);
}

// ---- the stand-in answers the frame needs -----------------------------------------------------
const ME = {
  email: 'ada@example.com',
  is_admin: true,
  google_only: false,
  paper_mode: true,
  mfa_enabled: false,
  live_brokers: false,
};
const INDICES = {
  SPY: { price: 512.34, change_pct: 0.53 },
  QQQ: { price: 441.2, change_pct: -0.21 },
  DIA: { price: 389.05, change_pct: 0 },
  IWM: { price: 201.77, change_pct: 1.12 },
};
const CALENDAR = {
  open_now: false,
  trading_day: true,
  close: '16:00',
  early_close: false,
  next_trading_day: '2024-06-03',
  upcoming_holidays: [],
};

async function answerService(route: Route) {
  const request = route.request();
  const cors = {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Headers': 'Content-Type, Authorization, X-Step-Up, X-Turnstile-Token',
    'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE',
  };
  if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: cors });
  const pathname = new URL(request.url()).pathname;
  const answers: Record<string, unknown> = {
    '/api/v1/auth/refresh': { access_token: 'access', refresh_token: 'refresh', device_id: 'device' },
    '/api/v1/me': ME,
    '/api/v1/market/indices': INDICES,
    '/api/v1/market/calendar': CALENDAR,
  };
  const body = answers[pathname];
  return route.fulfill({
    status: body === undefined ? 404 : 200,
    headers: cors,
    contentType: 'application/json',
    body: JSON.stringify(body ?? { detail: 'Not found' }),
  });
}

// ---- the browser -------------------------------------------------------------------------------
let browser: Browser;
let server: Server;
let origin: string;
let serviceOrigin: string;
const contexts: BrowserContext[] = [];

beforeAll(async () => {
  await build({
    configFile: path.join(repo, 'vite.chart-page.config.ts'),
    root: path.join(repo, 'e2e', 'chart-page'),
    logLevel: 'warn',
  });
  await mkdir(shotDir, { recursive: true });
  serviceOrigin = new URL((await readFile(path.join(repo, 'config', 'api-url'), 'utf8')).trim()).origin;
  ({ server, origin } = await serve(pageDir, await policy()));
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await new Promise((resolve) => server?.close(resolve));
});

interface Opened {
  page: Page;
  problems: string[];
}

interface OpenOptions {
  width?: number;
  reducedMotion?: 'reduce' | 'no-preference';
}

/** The test page in one view and theme, recording every console error and page failure. */
async function open(view: string, theme: Theme, options: OpenOptions = {}): Promise<Opened> {
  const context = await browser.newContext({
    viewport: { width: options.width ?? 1280, height: 860 },
    reducedMotion: options.reducedMotion ?? 'no-preference',
  });
  contexts.push(context);
  const problems: string[] = [];
  await context.route(`${serviceOrigin}/**`, answerService);
  const page = await context.newPage();
  page.on('console', (m) => {
    // The stand-in service refuses what it does not know; the page's handling of that is its own test.
    if (m.type() === 'error' && !m.location().url.startsWith(serviceOrigin)) problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  await page.addInitScript(
    ([storedTheme]) => {
      sessionStorage.setItem('quil_rt', 'refresh');
      localStorage.setItem('quil_theme', storedTheme!);
      document.addEventListener('securitypolicyviolation', (e) => console.error(`policy: ${e.violatedDirective}`));
    },
    [theme],
  );
  await page.goto(`${origin}/?view=${view}&theme=${theme}`);
  await page.waitForSelector('body[data-rendered]', { state: 'attached' });
  return { page, problems };
}

afterAll(async () => {
  await Promise.all(contexts.map((c) => c.close()));
});

async function rootToken(page: Page, name: string): Promise<string> {
  return page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
}

describe('chart kit in Chromium', () => {
  it.each(THEMES)('draws five years of bars with overlays, volume, marks and levels in the %s theme', async (theme) => {
    const { page, problems } = await open('kit', theme);
    const chart = page.getByRole('img', { name: PRICE_CHART });
    await expect.poll(() => chart.locator('canvas').count()).toBeGreaterThan(0);
    await page.waitForTimeout(100);

    const pic = await shot(chart, `price-chart-${theme}`);
    expect(pic.width).toBeGreaterThan(600);
    // 360 pixels, plus one when the box starts between two device pixels.
    expect(pic.height).toBeGreaterThanOrEqual(360);
    expect(pic.height).toBeLessThanOrEqual(361);
    // Candles and the 20-day average in this theme's own colours.
    const colours = CANDLE_COLOURS[theme];
    expect(pixelsOf(pic, colours.good)).toBeGreaterThan(200);
    expect(pixelsOf(pic, colours.bad)).toBeGreaterThan(200);
    expect(pixelsOf(pic, colours.c1)).toBeGreaterThan(50);
    expect(distinctColours(pic)).toBeGreaterThan(50);

    // The other pieces of the kit are on the same page.
    await expect.poll(() => page.getByRole('img', { name: 'Chart: RSI' }).locator('canvas').count()).toBeGreaterThan(0);
    await expect
      .poll(() => page.getByRole('img', { name: 'Chart: Strategy 1, Strategy 2, Strategy 3' }).locator('canvas').count())
      .toBeGreaterThan(0);
    expect(await page.getByRole('img', { name: 'Histogram of daily returns' }).locator('rect').count()).toBe(9);
    expect(await page.getByRole('table').getByText('n/a').count()).toBe(2);
    expect(problems).toEqual([]);
  });

  it('draws nothing but the empty text on a blank page of that theme', async () => {
    const { page, problems } = await open('empty', 'dark');
    expect(await page.locator('canvas').count()).toBe(0);
    expect(problems).toEqual([]);
  });
});

describe('frame in Chromium', () => {
  it.each(THEMES)('shows the signed-in frame in the %s theme', async (theme) => {
    const { page, problems } = await open('frame', theme);
    await page.getByRole('navigation', { name: 'Main' }).waitFor();
    await page.getByRole('button', { name: 'Check a stock' }).click();
    await page.getByText('Type a ticker and see the bot').waitFor();
    await page.getByText('SPY').waitFor();
    await page.getByText('CLOSED').waitFor();
    await page.waitForTimeout(300);
    const framePic = await shot(page, `frame-${theme}`);

    const blank = await open('empty', theme);
    const blankPic = await shot(blank.page, `blank-${theme}`);
    expect(differingShare(framePic, blankPic)).toBeGreaterThan(0.05);
    expect(distinctColours(framePic)).toBeGreaterThan(distinctColours(blankPic));

    const bg = await rootToken(page, '--bg');
    expect(bg).toBe(theme === 'light' ? '#f3f5f9' : '#05070d');
    expect(problems).toEqual([]);
  });

  it('hides the sidebar foot at 860 pixels wide but not at 861', async () => {
    for (const [width, visible] of [
      [861, true],
      [860, false],
    ] as const) {
      const { page } = await open('frame', 'dark', { width });
      await page.getByRole('navigation', { name: 'Main' }).waitFor();
      expect(await page.getByRole('button', { name: 'Sign out' }).isVisible()).toBe(visible);
      expect(await page.getByRole('button', { name: 'Switch colour theme' }).isVisible()).toBe(visible);
      expect(await page.getByText('More', { exact: true }).isVisible()).toBe(visible);
    }
  });

  it('paints the light sidebar, cards, tiles and primary button as the light theme asks', async () => {
    const { page } = await open('frame', 'light');
    await page.getByRole('navigation', { name: 'Main' }).waitFor();
    const sidebar = await page.locator('aside').evaluate((el) => getComputedStyle(el).backgroundColor);
    // The panel colour (white) at 92 % over the page.
    expect(sidebar).toMatch(/^(?:color\(srgb 1 1 1 \/ 0\.92\)|rgba\(255, 255, 255, 0\.92\))$/);

    const sheet = await open('sheet', 'light');
    const tile = sheet.page.getByText('A label far too long to fit inside one narrow tile').locator('..');
    const fills = await tile.evaluate((kpi) => [
      getComputedStyle(kpi).backgroundColor,
      getComputedStyle(kpi.closest('.card')!).backgroundColor,
    ]);
    expect(fills).toEqual(['rgb(255, 255, 255)', 'rgb(255, 255, 255)']);
    const primary = sheet.page.getByRole('button', { name: 'Primary action' });
    const look = await primary.evaluate((el) => [getComputedStyle(el).backgroundImage, getComputedStyle(el).color]);
    expect(look).toEqual(['linear-gradient(rgb(76, 198, 250), rgb(30, 159, 216))', 'rgb(3, 16, 24)']);
  });
});

describe('style sheet rules in Chromium', () => {
  it('shows the light tokens only when the root attribute is exactly "light"', async () => {
    const { page } = await open('empty', 'dark');
    const results: Record<string, string> = {};
    for (const value of [null, 'dark', 'Light', 'light ', 'light']) {
      await page.evaluate((v) => {
        if (v === null) document.documentElement.removeAttribute('data-theme');
        else document.documentElement.setAttribute('data-theme', v);
      }, value);
      results[String(value)] = await rootToken(page, '--bg');
    }
    expect(results).toEqual({
      null: '#05070d',
      dark: '#05070d',
      Light: '#05070d',
      'light ': '#05070d',
      light: '#f3f5f9',
    });
  });

  it('leaves a disabled button unchanged on hover, at opacity .55', async () => {
    const { page } = await open('sheet', 'dark');
    const background = (name: string) =>
      page.getByRole('button', { name }).evaluate((el) => getComputedStyle(el).backgroundColor);
    const disabledBefore = await background('Disabled action');
    const enabledBefore = await background('Enabled action');
    await page.getByRole('button', { name: 'Disabled action' }).hover({ force: true });
    await page.waitForTimeout(250);
    expect(await background('Disabled action')).toBe(disabledBefore);
    await page.getByRole('button', { name: 'Enabled action' }).hover();
    await page.waitForTimeout(250);
    expect(await background('Enabled action')).not.toBe(enabledBefore);
    const disabled = await page
      .getByRole('button', { name: 'Disabled action' })
      .evaluate((el) => [getComputedStyle(el).opacity, getComputedStyle(el).cursor]);
    expect(disabled).toEqual(['0.55', 'not-allowed']);
  });

  it('cuts a long KPI label to one line with an ellipsis and scrolls a wide dense table sideways', async () => {
    const { page } = await open('sheet', 'dark');
    const label = page.getByText('A label far too long to fit inside one narrow tile');
    const cut = await label.evaluate((el) => ({
      ellipsis: getComputedStyle(el).textOverflow,
      overflowing: el.scrollWidth > el.clientWidth,
      oneLine: el.getBoundingClientRect().height < 2 * parseFloat(getComputedStyle(el).fontSize),
    }));
    expect(cut).toEqual({ ellipsis: 'ellipsis', overflowing: true, oneLine: true });

    const region = page.getByRole('region', { name: 'Wide table' });
    const scrolls = await region.evaluate((el) => ({
      scrolls: el.scrollWidth > el.clientWidth,
      cellHeight: el.querySelector('td')!.getBoundingClientRect().height,
      lineHeight: parseFloat(getComputedStyle(el.querySelector('td')!).lineHeight),
    }));
    expect(scrolls.scrolls).toBe(true);
    expect(scrolls.cellHeight).toBeLessThan(2 * scrolls.lineHeight);
  });

  it.each([
    ['no-preference', 'fade-in', 'shimmer'],
    ['reduce', 'none', 'none'],
  ] as const)('with motion preference %s the page fades as %s and placeholders shimmer as %s', async (pref, fade, shimmer) => {
    const { page } = await open('sheet', 'dark', { reducedMotion: pref });
    const animation = (text: string) =>
      page.getByText(text).evaluate((el) => getComputedStyle(el).animationName);
    expect(await animation('Fading page')).toBe(fade);
    expect(await page.getByRole('status', { name: 'Loading placeholder' }).evaluate((el) => getComputedStyle(el).animationName)).toBe(shimmer);
  });
});

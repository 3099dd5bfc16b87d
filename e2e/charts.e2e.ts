// The chart kit and the style sheet in Chromium: a test-only page (e2e/chart-page) draws the kit
// with the product sheet, served by the shell's page server under its policy; the frame is the real app.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import {
  closeBrowser,
  decodePng,
  distinctColours,
  launchBrowser,
  newAccount,
  openApp,
  unexpectedErrors,
  type AppPage,
  type Picture,
} from './harness';
import { startPageServer, type PageSite } from './page-server';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const shotDir = path.join(repo, 'test-results', 'charts');

const PRICE_CHART = 'Price chart with moving averages, Bollinger Bands and volume';
const THEMES = ['dark', 'light'] as const;
type Theme = (typeof THEMES)[number];

// Colours the price chart must draw with, taken from the sheet's tokens.
const CANDLE_COLOURS: Record<Theme, { good: string; bad: string }> = {
  dark: { good: '#34d399', bad: '#fb7185' },
  light: { good: '#0b8a5a', bad: '#c62f45' },
};

// ---- reading screenshots -----------------------------------------------------------------------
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

// ---- the browser -------------------------------------------------------------------------------
let browser: Browser;
let site: PageSite;
const contexts: BrowserContext[] = [];

beforeAll(async () => {
  // The set-up built the page in development mode, so the chart library's own data checks are on.
  await mkdir(shotDir, { recursive: true });
  site = await startPageServer(inject('pageServer'), 'chart-page');
  browser = await launchBrowser();
}, 120_000);

afterAll(async () => {
  await Promise.all(contexts.map((c) => c.close()));
  await site?.close();
  await closeBrowser();
});

interface Opened {
  page: Page;
  problems: string[];
}

interface OpenOptions {
  reducedMotion?: 'reduce' | 'no-preference';
}

/** The chart page in one view and theme, recording every console error, failure and policy violation. */
async function open(view: string, theme: Theme, options: OpenOptions = {}): Promise<Opened> {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 860 },
    reducedMotion: options.reducedMotion ?? 'no-preference',
  });
  contexts.push(context);
  const problems: string[] = [];
  const page = await context.newPage();
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => console.error(`policy: ${e.violatedDirective}`));
  });
  await page.goto(`${site.origin}/?view=${view}&theme=${theme}`);
  await page.waitForSelector('body[data-rendered]', { state: 'attached' });
  return { page, problems };
}

/**
 * Resolves once a frame has been drawn since the last change (so a hover has started its
 * transition) and every animation and transition then running has ended; one that never ends (a
 * loading shimmer) is left out.
 */
async function motionEnded(page: Page): Promise<void> {
  await page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(ending.map((a) => a.finished.catch(() => undefined)));
  });
}

async function rootToken(page: Page, name: string): Promise<string> {
  return page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
}

describe('chart kit in Chromium', () => {
  it.each(THEMES)('draws five years of bars with overlays, volume, marks and levels in the %s theme', async (theme) => {
    const { page, problems } = await open('kit', theme);
    const chart = page.getByRole('figure', { name: PRICE_CHART });
    await expect.poll(() => chart.locator('canvas').count()).toBeGreaterThan(0);
    const colours = CANDLE_COLOURS[theme];
    // The library paints on a later frame: the picture is taken once its rising candles are in it.
    let pic = await shot(chart, `price-chart-${theme}`);
    await expect
      .poll(async () => {
        pic = await shot(chart, `price-chart-${theme}`);
        return pixelsOf(pic, colours.good);
      })
      .toBeGreaterThan(200);
    expect(pic.width).toBeGreaterThan(600);
    // 360 pixels, plus one when the box starts between two device pixels.
    expect(pic.height).toBeGreaterThanOrEqual(360);
    expect(pic.height).toBeLessThanOrEqual(361);
    // Rising and falling candles in this theme's own colours, not the grey of an unread token.
    expect(pixelsOf(pic, colours.good)).toBeGreaterThan(200);
    expect(pixelsOf(pic, colours.bad)).toBeGreaterThan(200);
    expect(pixelsOf(pic, '#888888')).toBe(0);
    expect(distinctColours(pic)).toBeGreaterThan(50);

    // The other pieces of the kit are on the same page.
    await expect.poll(() => page.getByRole('figure', { name: 'Chart: RSI' }).locator('canvas').count()).toBeGreaterThan(0);
    await expect
      .poll(() => page.getByRole('figure', { name: 'Chart: Strategy 1, Strategy 2, Strategy 3' }).locator('canvas').count())
      .toBeGreaterThan(0);
    expect(await page.getByRole('img', { name: 'Histogram of daily returns' }).locator('rect').count()).toBe(9);
    expect(await page.getByRole('table').getByText('n/a').count()).toBe(2);
    expect(problems).toEqual([]);
  });
});

describe('frame in Chromium', () => {
  let app: AppPage;

  beforeAll(async () => {
    const account = await newAccount({ operator: true });
    app = await openApp();
    const { page } = app;
    await page.setViewportSize({ width: 1280, height: 860 });
    await page.getByLabel('Email').fill(account.email);
    await page.getByLabel('Password').fill(account.password);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Check a stock' }).click();
    await page.getByText("Type a ticker and see the bot's checklist for it.").waitFor();
  }, 60_000);

  afterAll(async () => {
    await app?.close();
  });

  async function notBlank(theme: Theme) {
    // The picture is taken once the strip's first answer is drawn and the page's fade-in has ended.
    await app.page.getByLabel('Market indexes').waitFor();
    await motionEnded(app.page);
    const framePic = await shot(app.page, `frame-${theme}`);
    const blank = await open('empty', theme);
    await blank.page.setViewportSize(app.page.viewportSize()!);
    const blankPic = await shot(blank.page, `blank-${theme}`);
    expect(differingShare(framePic, blankPic)).toBeGreaterThan(0.05);
    expect(distinctColours(framePic)).toBeGreaterThan(distinctColours(blankPic));
  }

  /** What the page got wrong; a renewal's 401 is expected, as access tokens last ten seconds here. */
  function problems(): string[] {
    return [...app.violations, ...unexpectedErrors(app, [401])];
  }

  it('shows the signed-in frame in the dark theme and drops the sidebar foot at 860 pixels wide', async () => {
    const { page } = app;
    expect(await rootToken(page, '--bg')).toBe('#05070d');
    await notBlank('dark');

    const foot = async () => [
      await page.getByRole('button', { name: 'Sign out' }).isVisible(),
      await page.getByRole('button', { name: 'Switch colour theme' }).isVisible(),
      await page.getByText('More', { exact: true }).isVisible(),
    ];
    await page.setViewportSize({ width: 861, height: 860 });
    expect(await foot()).toEqual([true, true, true]);
    await page.setViewportSize({ width: 860, height: 860 });
    expect(await foot()).toEqual([false, false, false]);
    await shot(page, 'frame-dark-860');
    await page.setViewportSize({ width: 1280, height: 860 });
    expect(problems()).toEqual([]);
  });

  it('switches to the light theme with the sidebar at 92 % panel colour', async () => {
    const { page } = app;
    await page.getByRole('button', { name: 'Switch colour theme' }).click();
    await page.getByText('Back to Midnight Abyss').waitFor();
    expect(await rootToken(page, '--bg')).toBe('#f3f5f9');
    const sidebar = await page.locator('aside').evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(sidebar).toMatch(/^(?:color\(srgb 1 1 1 \/ 0\.92\)|rgba\(255, 255, 255, 0\.92\))$/);
    await notBlank('light');
    expect(problems()).toEqual([]);
  });
});

describe('style sheet rules in Chromium', () => {
  let page: Page;

  beforeAll(async () => {
    ({ page } = await open('sheet', 'light'));
  }, 60_000);

  it('paints cards and tiles white and keeps the sky-blue primary button in the light theme', async () => {
    const tile = page.getByText('A label far too long to fit inside one narrow tile').locator('..');
    const fills = await tile.evaluate((kpi) => [
      getComputedStyle(kpi).backgroundColor,
      getComputedStyle(kpi.closest('.card')!).backgroundColor,
    ]);
    expect(fills).toEqual(['rgb(255, 255, 255)', 'rgb(255, 255, 255)']);
    const primary = page.getByRole('button', { name: 'Primary action' });
    const look = await primary.evaluate((el) => [getComputedStyle(el).backgroundImage, getComputedStyle(el).color]);
    expect(look).toEqual(['linear-gradient(rgb(76, 198, 250), rgb(30, 159, 216))', 'rgb(3, 16, 24)']);
  });

  it('leaves a disabled button unchanged on hover, at opacity .55', async () => {
    const background = (name: string) =>
      page.getByRole('button', { name }).evaluate((el) => getComputedStyle(el).backgroundColor);
    const disabledBefore = await background('Disabled action');
    const enabledBefore = await background('Enabled action');
    await page.getByRole('button', { name: 'Disabled action' }).hover({ force: true });
    await motionEnded(page);
    expect(await background('Disabled action')).toBe(disabledBefore);
    await page.getByRole('button', { name: 'Enabled action' }).hover();
    await motionEnded(page);
    expect(await background('Enabled action')).not.toBe(enabledBefore);
    const disabled = await page
      .getByRole('button', { name: 'Disabled action' })
      .evaluate((el) => [getComputedStyle(el).opacity, getComputedStyle(el).cursor]);
    expect(disabled).toEqual(['0.55', 'not-allowed']);
  });

  it('cuts a long KPI label to one line with an ellipsis and scrolls a wide dense table sideways', async () => {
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
    await page.emulateMedia({ reducedMotion: pref });
    const animation = (el: Element) => getComputedStyle(el).animationName;
    expect(await page.getByText('Fading page').evaluate(animation)).toBe(fade);
    expect(await page.getByRole('status', { name: 'Loading placeholder' }).evaluate(animation)).toBe(shimmer);
  });

  it('shows the light tokens only when the root attribute is exactly "light"', async () => {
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
});

// The News and Market pages in Chromium against the stand-in service. News pictures live on
// outside hosts; the browser context answers them itself, so nothing leaves the machine.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, describe, expect, inject, it } from 'vitest';
import { closeBrowser, mainNav, newAccount, openApp, signIn, type AppPage } from './harness';

const PICTURE_HOST = 'https://img.newswire.example/';
/** A 1 x 1 PNG. */
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

let app: AppPage | null = null;
/** Every address the page asked for outside the app and the service. */
let outside: string[] = [];

afterEach(async () => {
  await app?.close();
  app = null;
});
afterAll(closeBrowser);

async function openPage(label: 'News' | 'Market'): Promise<Page> {
  app = await openApp();
  const { page, context } = app;
  outside = [];
  // Google's sign-in client is answered by the harness on the sign-in screen.
  const own = [inject('appOrigin'), inject('serviceUrl'), 'https://accounts.google.com/gsi/client'];
  page.on('request', (request) => {
    const url = request.url();
    if (!own.some((origin) => url.startsWith(origin)) && !url.startsWith('data:')) outside.push(url);
  });
  await context.route(`${PICTURE_HOST}**`, (route) => route.fulfill({ status: 200, contentType: 'image/png', body: PIXEL }));
  await signIn(page, await newAccount());
  await mainNav(page).getByRole('button', { name: label }).click();
  await page.getByRole('heading', { level: 1, name: label }).waitFor();
  return page;
}

/** Nothing failed or was refused, and only the intercepted picture host was asked outside. */
function expectClean(opened: AppPage): void {
  expect(opened.errors).toEqual([]);
  expect(opened.violations).toEqual([]);
  expect(outside.filter((url) => !url.startsWith(PICTURE_HOST))).toEqual([]);
}

const storyTitles = (page: Page) => page.locator('.hero-news h2, .ncard .t').allTextContents();

describe('news in the browser', () => {
  it('collects intelligence on a ticker typed loosely, then opens it in Check a stock', async () => {
    const page = await openPage('News');
    await page.getByLabel('Ticker').fill('  nvda ');
    await page.getByRole('button', { name: 'Collect intelligence' }).click();

    await page.getByText('Weighted tone').waitFor();
    await page.getByText("Bot's news check").waitFor();
    await page.getByText('X: not configured (needs an X API bearer token, set by an administrator)').waitFor();
    expect(await page.getByText(/^Google News: \d+ items$/).count()).toBe(1);
    const headers = await page.getByRole('columnheader').allTextContents();
    expect(headers).toEqual(['Headline', 'Source', 'Event', 'Tone', 'Relevance', 'Reliability', 'When']);
    for (const link of await page.getByRole('table').getByRole('link').all()) {
      expect(await link.getAttribute('target')).toBe('_blank');
      expect(await link.getAttribute('rel')).toBe('noopener noreferrer');
      expect(new URL((await link.getAttribute('href')) ?? '').protocol).toBe('https:');
    }

    await page.getByRole('button', { name: 'Open NVDA in the engine' }).click();
    await page.getByRole('heading', { level: 1, name: 'Check a stock' }).waitFor();
    expectClean(app as AppPage);
  });

  it('browses world news by region and by search, with pictures answered in the browser', async () => {
    const page = await openPage('News');
    await page.getByRole('tab', { name: 'Headlines and world markets' }).click();
    const region = page.getByRole('group', { name: 'Region' });
    await region.getByRole('button', { name: 'Asia' }).waitFor();
    await page.getByText(/^\d+ stories from \d+ outlets · overall tone .+ · unavailable now: Baltic Exchange Courier$/).waitFor();
    const world = await storyTitles(page);
    expect(world.length).toBeGreaterThan(4);

    // Stories open outside the app, and the pictures on screen were drawn from the intercepted host.
    const hero = page.locator('a.hero-news');
    expect(await hero.getAttribute('rel')).toBe('noopener noreferrer');
    expect(await hero.getAttribute('target')).toBe('_blank');
    await expect
      .poll(() => page.locator('img.pic').evaluateAll((imgs) => imgs.filter((i) => (i as HTMLImageElement).naturalWidth > 0).length))
      .toBeGreaterThan(0);
    for (const src of await page.locator('img.pic').evaluateAll((imgs) => imgs.map((i) => (i as HTMLImageElement).src))) {
      expect(src.startsWith(PICTURE_HOST)).toBe(true);
    }

    await region.getByRole('button', { name: 'Asia' }).click();
    await expect.poll(() => region.getByRole('button', { name: 'Asia' }).getAttribute('aria-pressed')).toBe('true');
    await expect.poll(async () => (await storyTitles(page)).length).toBeLessThan(world.length);
    expect(await page.getByText(/unavailable now/).count()).toBe(0);

    await region.getByRole('button', { name: 'World' }).click();
    await page.getByLabel('Search headlines').fill('  oil ');
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await expect.poll(async () => (await storyTitles(page)).every((t) => /oil/i.test(t))).toBe(true);
    expect((await storyTitles(page)).length).toBeGreaterThan(0);

    await page.getByLabel('Search headlines').fill('no such headline anywhere');
    await page.getByRole('button', { name: 'Search', exact: true }).click();
    await page.getByText('No stories match. Try another region or search.').waitFor();
    expectClean(app as AppPage);
  });

  it('reads the market wire and, with no watchlist, says how to fill My watchlists', async () => {
    const page = await openPage('News');
    await page.getByRole('tab', { name: 'Headlines and world markets' }).click();
    const views = page.getByRole('group', { name: 'News' });
    await views.getByRole('button', { name: 'Market wire' }).click();
    await page.getByText(/^\d+ headlines\. Overall tone .+ \([+-]\d+\.\d\d\)\. Delayed headlines/).waitFor();
    await views.getByRole('button', { name: 'My watchlists' }).click();
    await page.getByText('Add stocks to a watchlist and their headlines show up here.').waitFor();
    expectClean(app as AppPage);
  });
});

describe('the market page in the browser', () => {
  it('shows the index funds and the session, redraws the chart for a year, runs two presets and opens a ticker', async () => {
    const page = await openPage('Market');
    await page.getByText(/^\$\d+\.\d\d$/).first().waitFor();
    expect(await page.getByText('S&P 500 · SPY').count()).toBe(1);
    await page.getByText(/^(Open|Closed)$/).waitFor();
    const chart = page.getByRole('figure', { name: 'Chart: S&P 500 (SPY), Nasdaq 100 (QQQ), Dow Jones (DIA), Russell 2000 (IWM)' });
    await chart.waitFor();

    const period = page.getByRole('group', { name: 'Period' });
    await period.getByRole('button', { name: '1y' }).click();
    await expect.poll(() => period.getByRole('button', { name: '1y' }).getAttribute('aria-pressed')).toBe('true');
    await chart.waitFor();

    await page.getByRole('button', { name: 'momentum' }).waitFor();
    await page.getByText('Strongest six-month gainers that are still rising this month.').waitFor();
    await page.getByRole('button', { name: 'low volatility' }).click();
    await page.getByText('The calmest stocks by annualised volatility.').waitFor();
    const screener = page.getByRole('table').filter({ has: page.getByRole('columnheader', { name: 'Symbol' }) });
    const firstRow = screener.getByRole('row').nth(1);
    await firstRow.waitFor();
    await page.getByText(/^63 of 63 stocks match; showing 20\./).waitFor();
    const symbol = (await firstRow.locator('td').first().textContent()) ?? '';
    expect(symbol).toMatch(/^[A-Z.]+$/);

    await firstRow.click();
    await page.getByRole('heading', { level: 1, name: 'Check a stock' }).waitFor();
    expectClean(app as AppPage);
  });
});

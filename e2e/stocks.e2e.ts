// Check a stock and My stocks in Chromium against the stand-in service.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { closeBrowser, decodePng, distinctColours, mainNav, newAccount, openApp, signIn, type AppPage } from './harness';

let app: AppPage | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
});
afterAll(closeBrowser);

async function signedIn(): Promise<Page> {
  app = await openApp();
  await signIn(app.page, await newAccount());
  await mainNav(app.page).waitFor();
  return app.page;
}

// Library charts are figures (their attribution link stays reachable); the histogram is an image.
const CHARTS = [
  ['figure', 'Price chart with moving averages, Bollinger Bands and volume'],
  ['figure', 'Chart: RSI'],
  ['figure', 'Chart: MACD, Signal'],
  ['img', 'Histogram of daily returns'],
] as const;

/** A chart that drew holds many colours; an empty box holds one or two. */
async function coloursIn(page: Page, role: 'figure' | 'img', label: string): Promise<number> {
  const chart = page.getByRole(role, { name: label });
  await chart.scrollIntoViewIfNeeded();
  return distinctColours(decodePng(await chart.screenshot()));
}

describe('Check a stock in the browser', () => {
  it('analyses a typed ticker and draws every chart, and says when a ticker has no data', async () => {
    const page = await signedIn();
    await mainNav(page).getByRole('button', { name: 'Check a stock' }).click();
    await page.getByRole('heading', { level: 1, name: 'Check a stock' }).waitFor();
    await page.getByText('AAPL close').waitFor();

    const ticker = page.getByRole('textbox', { name: 'Ticker' });
    await ticker.fill(' msft ');
    await page.getByRole('button', { name: 'Analyze' }).click();
    await page.getByText('MSFT close').waitFor();
    expect(await ticker.inputValue()).toBe('MSFT');
    await page.getByText(/^\d+ daily bars · as of \d{4}-\d\d-\d\d$/).waitFor();

    for (const [role, label] of CHARTS) expect(await coloursIn(page, role, label), label).toBeGreaterThan(8);
    for (const heading of [
      'How the bot thinks about this',
      'Morlesk Core: layered decision',
      'Evidence behind the stance',
      'Technical indicators',
      'Support and resistance',
      'Volatility and anomalies',
      'Return distribution (3 years)',
      'Models',
    ]) {
      await page.getByRole('heading', { name: heading }).waitFor();
    }
    await page.getByText(/^\d+\. Risk engine$/).waitFor();

    await ticker.fill('zzzqx');
    await ticker.press('Enter');
    await page.getByText('No price data for "ZZZQX". Check the ticker (US stocks, such as AAPL or BRK.B).').waitFor();
    expect(await page.getByText('ZZZQX close').count()).toBe(0);
    expect(await page.getByRole('figure').count()).toBe(0);
    expect(await page.getByRole('img', { name: 'Histogram of daily returns' }).count()).toBe(0);

    expect(app?.errors).toEqual([]);
    expect(app?.violations).toEqual([]);
  });
});

describe('My stocks in the browser', () => {
  it('creates a list, shows its quotes, opens a ticker from it, and deletes it', async () => {
    const page = await signedIn();
    await mainNav(page).getByRole('button', { name: 'My stocks' }).click();
    await page.getByText('No watchlists yet. Create one below.').waitFor();

    await page.getByRole('textbox', { name: 'Watchlist name' }).fill('Tech');
    await page.getByRole('textbox', { name: 'Symbols' }).fill('aapl, msft  nvda zzzqx');
    await page.getByRole('button', { name: 'Create' }).click();

    const list = page.getByRole('region', { name: 'Tech' });
    await list.waitFor();
    for (const symbol of ['AAPL', 'MSFT', 'NVDA']) {
      const row = list.getByRole('row').filter({ hasText: symbol });
      await row.getByText(/^\$\d+\.\d\d$/).waitFor();
      expect(await row.getByText(/^[+-]\d+\.\d\d%$/).count()).toBe(1);
    }
    // Kept like any ticker, one the market does not know has no price.
    await list.getByRole('row').filter({ hasText: 'ZZZQX' }).getByText('—', { exact: true }).waitFor();
    expect(await page.getByRole('textbox', { name: 'Watchlist name' }).inputValue()).toBe('');

    await list.getByText('MSFT', { exact: true }).click();
    await page.getByRole('heading', { level: 1, name: 'Check a stock' }).waitFor();
    await page.getByText('MSFT close').waitFor();

    await mainNav(page).getByRole('button', { name: 'My stocks' }).click();
    await page.getByRole('region', { name: 'Tech' }).getByRole('button', { name: 'Delete' }).click();
    await page.getByText('No watchlists yet. Create one below.').waitFor();

    expect(app?.errors).toEqual([]);
    expect(app?.violations).toEqual([]);
  });
});

import type { Page } from 'playwright-core';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { inject } from 'vitest';
import type { Session } from '../contract';
import { closeBrowser, mainNav, newAccount, openApp, servicePost, signIn, type Account, type AppPage } from './harness';

let app: AppPage | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
});
afterAll(closeBrowser);

async function openPage(account: Account, label: string): Promise<Page> {
  app = await openApp();
  const { page } = app;
  await signIn(page, account);
  await mainNav(page).getByRole('button', { name: label }).click();
  await page.getByRole('heading', { level: 1, name: label }).waitFor();
  return page;
}

/** A chart of the kit has drawn once its container holds a canvas. */
async function chartDrawn(page: Page, name: string | RegExp): Promise<void> {
  await page.getByRole('figure', { name }).locator('canvas').first().waitFor();
}

describe('Test a strategy in the browser', () => {
  it('runs each of the five tests and draws its answer', async () => {
    const page = await openPage(await newAccount(), 'Test a strategy');
    await page.getByRole('option', { name: 'EMA crossover' }).waitFor({ state: 'attached' });
    const run = page.getByRole('button', { name: 'Run', exact: true });

    await run.click();
    await page.getByRole('heading', { name: /^Morlesk Core on AAPL, MSFT, JPM/ }).waitFor();
    await chartDrawn(page, 'Chart: Strategy, Benchmark (SPY)');
    await chartDrawn(page, 'Chart: Drawdown');
    await page.getByText(/^\d+ shown$/).waitFor();
    expect(await page.getByRole('region', { name: 'Trades' }).getByRole('row').count()).toBeGreaterThan(1);

    await page.getByRole('tab', { name: 'Walk-forward (out of sample)' }).click();
    await page.getByText('Walk-forward tries a small built-in parameter grid on the training period only.').waitFor();
    await run.click();
    await page.getByRole('heading', { name: 'Did it hold up? Train vs validation vs test' }).waitFor();
    await page.getByRole('heading', { name: 'Test-period equity curve' }).waitFor();
    await page.getByRole('cell', { name: 'Test (never seen)' }).waitFor();

    await page.getByRole('tab', { name: 'Compare strategies' }).click();
    await page.getByRole('group', { name: 'Strategies to compare' }).getByLabel('RSI mean reversion').check();
    await run.click();
    await page.getByRole('heading', { name: 'Strategy comparison' }).waitFor();
    await chartDrawn(page, 'Chart: Morlesk Core, EMA crossover, Donchian breakout, RSI mean reversion, Benchmark');
    await page.getByRole('cell', { name: 'Benchmark (buy and hold)' }).waitFor();

    await page.getByRole('tab', { name: 'Monte Carlo' }).click();
    await run.click();
    await page.getByRole('heading', { name: 'Monte Carlo: 1000 resampled histories' }).waitFor();
    await page.getByText('Return, 50th pct').waitFor();

    await page.getByRole('tab', { name: 'Correlation' }).click();
    await run.click();
    await page.getByRole('heading', { name: 'Correlation of daily returns' }).waitFor();
    await page.getByRole('cell', { name: '1.00', exact: true }).first().waitFor();
    await page.getByText(/^Average pairwise correlation -?\d\.\d\d over 251 common days/).waitFor();

    // Each tab kept its own answer.
    await page.getByRole('tab', { name: 'Backtest' }).click();
    await chartDrawn(page, 'Chart: Strategy, Benchmark (SPY)');
    expect(app!.errors).toEqual([]);
  });

  it('shows the service refusal for symbols it has no data for', async () => {
    const page = await openPage(await newAccount(), 'Test a strategy');
    await page.getByLabel('Symbols').fill(' , ,, ');
    await page.getByRole('button', { name: 'Run', exact: true }).click();
    await page.getByRole('alert').getByText('No usable price data for those symbols.').waitFor();
    expect(app!.errors.filter((e) => !/status of 422/.test(e))).toEqual([]);
  });
});

describe('the Sim Lab in the browser', () => {
  it('runs the bot on a made-up market and charts a chosen stock with its trades', async () => {
    const page = await openPage(await newAccount({ operator: true }), 'Sim Lab');
    await page.getByRole('heading', { name: 'How the bot did' }).waitFor();
    await chartDrawn(page, 'Chart: Bot, Own every fake stock');

    // A stock the bot traded, so its chart carries marks.
    const stocks = page.getByRole('region', { name: 'The made-up stocks' });
    const firstTrade = page.getByRole('region', { name: 'Every trade' }).getByRole('row').nth(1);
    const ticker = (await firstTrade.getByRole('cell').first().textContent()) ?? '';
    expect(ticker).toMatch(/^[A-Z]{3,4}$/);
    const row = stocks.getByRole('row').filter({ has: page.getByRole('cell', { name: ticker, exact: true }) });
    await row.click();
    await page.getByRole('heading', { name: new RegExp(`^${ticker} fake`) }).waitFor();
    await chartDrawn(page, 'Price chart with moving averages, Bollinger Bands and volume');
    await expect.poll(() => row.getAttribute('class')).toBe('click sel');

    await page.getByRole('button', { name: 'New made-up market' }).click();
    await page.getByRole('button', { name: 'Run the bot' }).waitFor();
    const seed = Number(await page.getByLabel('Market number').inputValue());
    expect(seed >= 1 && seed <= 999999 && Number.isInteger(seed)).toBe(true);
    expect(await page.getByRole('heading', { name: new RegExp(`^${ticker} fake`) }).count()).toBe(0);
    expect(app!.errors).toEqual([]);
  });

  it('is refused by the service to a non-operator, who has no Sim Lab in the menu', async () => {
    const account = await newAccount();
    app = await openApp();
    await signIn(app.page, account);
    await mainNav(app.page).getByRole('button', { name: 'Settings' }).waitFor();
    expect(await mainNav(app.page).getByRole('button', { name: 'Sim Lab' }).count()).toBe(0);

    const session = await servicePost<Session>('/api/v1/auth/login', { email: account.email, password: account.password, totp_code: null, device_id: null, device_label: 'e2e' });
    const body = { strategy: 'morlesk_core', seed: 7, n_stocks: 12, years: 4, capital: 3500000, risk_pct: 1, style: 'take_profits', park_idle: true, market_filter: false };
    for (const path of ['/api/v1/sim/run', '/api/v1/sim/chart']) {
      const answer = await fetch(inject('serviceUrl') + path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${session.access_token}` },
        body: JSON.stringify({ ...body, symbol: 'ABC' }),
      });
      expect(answer.status).toBe(403);
      expect(await answer.json()).toEqual({ detail: 'Operators only.' });
    }
  });
});

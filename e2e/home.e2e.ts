// Home, Holdings and Results in Chromium against the stand-in service.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, describe, expect, inject, it } from 'vitest';
import type { Session } from '../contract';
import { closeBrowser, decodePng, distinctColours, mainNav, newAccount, openApp, openPracticePositions, servicePost, signIn, type Account, type AppPage } from './harness';

/** The demo account, whose strategies have traded its broker practice account for weeks and wait for an OK on today's finds. */
const demo = () => inject('demoAccount');

let app: AppPage | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
});
afterAll(closeBrowser);

/** A call straight to the service with a fresh confirmation, as a set-up step outside the browser. */
async function confirmedPost(path: string, body: object, account: Account, token: string): Promise<void> {
  const { step_up_token } = await servicePost<{ step_up_token: string }>('/api/v1/auth/step-up', { password: account.password, totp_code: null, google_credential: null }, token);
  const answer = await fetch(inject('serviceUrl') + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}`, 'X-Step-Up': step_up_token },
    body: JSON.stringify(body),
  });
  if (!answer.ok) throw new Error(`${path}: ${answer.status} ${await answer.text()}`);
}

/** An account with a practice broker account connected and two watched stocks. */
async function preparedAccount(): Promise<Account> {
  const account = await newAccount();
  const session = await servicePost<Session>('/api/v1/auth/login', { email: account.email, password: account.password, totp_code: null, device_id: null, device_label: 'e2e setup' });
  await servicePost('/api/v1/watchlists', { name: 'Watching', symbols: ['MSFT', 'KO'] }, session.access_token);
  await confirmedPost(
    '/api/v1/brokerages',
    { provider: 'alpaca_paper', label: 'My Alpaca', credentials: { key_id: 'PKE2EHOME0001', secret: 'e2e-secret-home' } },
    account,
    session.access_token,
  );
  await servicePost('/api/v1/auth/logout', { refresh_token: session.refresh_token });
  return account;
}

/** A chart that drew holds many colours; an empty box holds one or two. */
async function coloursIn(page: Page, label: string): Promise<number> {
  const chart = page.getByRole('figure', { name: label }).first();
  await chart.scrollIntoViewIfNeeded();
  return distinctColours(decodePng(await chart.screenshot()));
}

async function signOut(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Sign out' }).click();
  await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
}

async function openPage(page: Page, label: string): Promise<void> {
  await mainNav(page).getByRole('button', { name: label }).click();
  await page.getByRole('heading', { level: 1, name: label }).waitFor();
}

describe('Home, Holdings and Results in the browser', () => {
  it('Home shows the broker account and the watched stocks, and a stock opens Check a stock', async () => {
    app = await openApp();
    const { page } = app;
    await signIn(page, await preparedAccount());
    await mainNav(page).waitFor();

    await page.getByRole('heading', { level: 2, name: /^Good (morning|afternoon|evening), E2e\.$/ }).waitFor();
    await page.getByText('The bot is idle.').waitFor();
    await page.getByText('My Alpaca (practice)').waitFor();
    await page.getByText('Cash ready to use').waitFor();
    expect(await page.getByText('Connect your broker').count()).toBe(0);
    // Nothing has traded yet, so there is no history to draw.
    await page.getByText('The chart fills in once the bot has run for a couple of days.').waitFor();

    const rows = page.locator('.sigs').getByRole('button');
    await expect.poll(() => rows.allTextContents()).toEqual([expect.stringMatching(/^MSFT/), expect.stringMatching(/^KO/)]);
    await expect.poll(async () => (await rows.allTextContents()).some((t) => t.includes('Thinking...'))).toBe(false);

    await rows.filter({ hasText: /^KO/ }).click();
    await page.getByRole('heading', { level: 1, name: 'Check a stock' }).waitFor();
    await page.getByText('KO close').waitFor();
    expect(await page.getByRole('textbox', { name: 'Ticker' }).inputValue()).toBe('KO');

    expect(app.errors).toEqual([]);
    expect(app.violations).toEqual([]);
  });

  it("the demo account's Home tells what its strategies are doing, with the trades waiting and the value over time", async () => {
    app = await openApp();
    const { page } = app;
    await signIn(page, demo());
    await mainNav(page).waitFor();

    await page.getByText(/^The bot is running 2 strategies and holding \d+ stocks?\.$/).waitFor();
    await page.getByText('Practice at Alpaca (practice)').waitFor();
    await page.getByRole('heading', { name: /^Waiting for your OK \d+$/ }).waitFor();
    expect(await page.getByRole('group', { name: /^Buy / }).count()).toBeGreaterThan(0);
    expect(await coloursIn(page, 'Chart: Account value')).toBeGreaterThan(8);

    expect(app.errors).toEqual([]);
    expect(app.violations).toEqual([]);
  });

  it('Holdings lists the broker account and the practice history; Results draws its charts', async () => {
    app = await openApp();
    const { page } = app;
    await signIn(page, await preparedAccount());
    await mainNav(page).waitFor();

    await openPage(page, 'Holdings');
    const accounts = page.getByRole('table', { name: 'Broker accounts' });
    await accounts.getByRole('row', { name: /My Alpaca broker practice/ }).waitFor();
    await openPracticePositions(page);
    await page.getByText('Nothing is held right now, so there is no risk to measure.').waitFor();
    await signOut(page);

    // The demo account's strategies trade its broker practice account; Results measures their fills.
    await signIn(page, demo());
    await mainNav(page).waitFor();
    await openPage(page, 'Holdings');
    await accounts.getByRole('row', { name: /Practice at Alpaca broker practice/ }).waitFor();

    await openPage(page, 'Results');
    await page.getByText('Measured, not modelled.').waitFor();
    expect(await coloursIn(page, 'Chart: Account value')).toBeGreaterThan(8);
    expect(await coloursIn(page, 'Chart: Drawdown')).toBeGreaterThan(8);
    await page.getByRole('heading', { name: 'By strategy' }).waitFor();
    await page.getByRole('cell', { name: 'Morlesk Core (automatic)' }).waitFor();
    await page.getByText('technicals hit rate').waitFor();

    expect(app.errors).toEqual([]);
    expect(app.violations).toEqual([]);
  });
});

import type { Page } from 'playwright-core';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { inject } from 'vitest';
import { closeBrowser, mainNav, newAccount, openApp, signIn, totp, unexpectedErrors, type Account, type AppPage } from './harness';

let app: AppPage | null = null;

// Access tokens last ten seconds in these runs, so a renewal's 401 may show in any signed-in test.
const RENEWAL = 401;
/** A step-up challenge, and the sign-in refusal that asks for the authenticator code. */
const CHALLENGE = 403;

afterEach(async () => {
  await app?.close();
  app = null;
});
afterAll(closeBrowser);

const tab = (page: Page, name: string) => page.getByRole('tab', { name });

async function openSettings(account: Account): Promise<Page> {
  app = await openApp();
  const { page } = app;
  await signIn(page, account);
  await mainNav(page).getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('heading', { level: 1, name: 'Settings' }).waitFor();
  return page;
}

/** Answers the "Confirm it's you" dialog with the account's password. */
async function confirmIdentity(page: Page, account: Account): Promise<void> {
  const dialog = page.getByRole('dialog', { name: "Confirm it's you" });
  await dialog.waitFor();
  await dialog.getByLabel('Password').fill(account.password);
  await dialog.getByRole('button', { name: 'Confirm' }).click();
  await dialog.waitFor({ state: 'detached' });
}

describe('the settings page in the browser', () => {
  it('switches on two-factor authentication, then signing in asks for a code', async () => {
    const account = await newAccount();
    const page = await openSettings(account);

    await tab(page, 'Security').click();
    await page.getByRole('button', { name: 'Set up authenticator app' }).click();
    await confirmIdentity(page, account);
    await page.getByText('Add this key to an authenticator app').waitFor();
    const secret = (await page.getByRole('code').textContent()) ?? '';
    expect(secret).toMatch(/^[A-Z2-7]{16,}$/);
    await page.getByLabel('Code').fill(await totp(secret));
    await page.getByRole('button', { name: 'Turn on' }).click();
    await page.getByText('Two-factor authentication is on.').waitFor();
    await page.getByText('Enabled. You will be asked for a code when you sign in and for high-impact actions.').waitFor();

    await tab(page, 'Account').click();
    await page.getByText('On', { exact: true }).waitFor();

    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    await signIn(page, account);
    await page.getByText('Enter the 6-digit code from your authenticator app.').waitFor();
    await page.getByLabel('Authenticator code').fill(await totp(secret));
    await page.getByRole('button', { name: 'Sign in' }).click();
    await mainNav(page).waitFor();
    expect(unexpectedErrors(app as AppPage, [RENEWAL, CHALLENGE])).toEqual([]);
  });

  it('saves risk limits after "Confirm it\'s you", and they are still there after a reload', async () => {
    const account = await newAccount();
    const page = await openSettings(account);

    await page.getByRole('heading', { name: 'Kill switch: off' }).waitFor();
    await page.getByLabel('Max order value ($)').fill('1234.5');
    await page.getByLabel('Stop new buys after daily loss (%)').fill('2.5');
    await page.getByLabel('Approved symbols (blank = any stock)').fill('aapl, msft');
    await page.getByRole('button', { name: 'Save limits' }).click();
    await confirmIdentity(page, account);
    await page.getByText('Risk limits saved.').waitFor();

    await page.reload();
    await mainNav(page).getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('heading', { name: 'Kill switch: off' }).waitFor();
    await expect(page.getByLabel('Max order value ($)').inputValue()).resolves.toBe('1234.5');
    await expect(page.getByLabel('Stop new buys after daily loss (%)').inputValue()).resolves.toBe('2.5');
    await expect(page.getByLabel('Approved symbols (blank = any stock)').inputValue()).resolves.toBe('AAPL, MSFT');
    expect(unexpectedErrors(app as AppPage, [RENEWAL, CHALLENGE])).toEqual([]);
  });

  it('pulls the kill switch, shows it in the security tab, and releases it after confirming', async () => {
    const account = await newAccount();
    const page = await openSettings(account);

    await page.getByRole('button', { name: 'STOP new orders' }).click();
    await page.getByRole('heading', { name: 'Kill switch: ON' }).waitFor();
    await tab(page, 'Security').click();
    await page.getByText('Kill switch is ON.').waitFor();
    await page.getByText(/risk kill switch on/).waitFor();

    await tab(page, 'Risk limits and kill switch').click();
    await page.getByRole('button', { name: 'Release' }).click();
    await confirmIdentity(page, account);
    await page.getByRole('heading', { name: 'Kill switch: off' }).waitFor();

    await tab(page, 'Security').click();
    await page.getByText('Wallet protection').waitFor();
    await expect(page.getByText('Kill switch is ON.').count()).resolves.toBe(0);
    expect(unexpectedErrors(app as AppPage, [RENEWAL, CHALLENGE])).toEqual([]);
  });

  it('links a Telegram chat and sees it appear by polling', async () => {
    const account = await newAccount();
    const page = await openSettings(account);

    await tab(page, 'Telegram approvals').click();
    await page.getByRole('button', { name: 'Connect Telegram' }).click();
    await confirmIdentity(page, account);
    const link = page.getByRole('link', { name: /^https:\/\/t\.me\// });
    await link.waitFor();
    await expect(link.getAttribute('rel')).resolves.toBe('noopener noreferrer');
    const startToken = new URL((await link.getAttribute('href')) ?? '').searchParams.get('start');

    // The person taps Start in Telegram: the test plays the bot.
    const started = await fetch(`${inject('serviceUrl')}/api/v1/dev/telegram/start`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ command: `/start ${startToken}`, username: 'e2e_chat' }),
    });
    expect(started.status).toBe(200);

    await page.getByText('Connected as @e2e_chat').waitFor({ timeout: 15_000 });
    await expect(page.getByText('Open this link on your phone').count()).resolves.toBe(0);
    await expect(page.getByRole('button', { name: 'Connect another chat' }).isVisible()).resolves.toBe(true);
    expect(unexpectedErrors(app as AppPage, [RENEWAL, CHALLENGE])).toEqual([]);
  });
});

import type { Page } from 'playwright-core';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { closeBrowser, mainNav, newAccount, openApp, signIn, type Account, type AppPage } from './harness';

let app: AppPage | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
});
afterAll(closeBrowser);

async function signedIn(account: Account): Promise<Page> {
  app = await openApp();
  await signIn(app.page, account);
  await mainNav(app.page).waitFor();
  return app.page;
}

async function openPage(page: Page, label: string): Promise<void> {
  await mainNav(page).getByRole('button', { name: label }).click();
  await page.getByRole('heading', { level: 1, name: label }).waitFor();
}

/** Answers the "Confirm it's you" dialog with the account's password. */
async function confirmIdentity(page: Page, account: Account): Promise<void> {
  const dialog = page.getByRole('dialog', { name: "Confirm it's you" });
  await dialog.waitFor();
  await dialog.getByLabel('Password').fill(account.password);
  await dialog.getByRole('button', { name: 'Confirm' }).click();
  await dialog.waitFor({ state: 'detached' });
}

/** The refusals a test provokes on purpose (step-up challenges, the allow-list) show as failed loads. */
function unexpectedErrors(opened: AppPage): string[] {
  return opened.errors.filter((e) => !/status of 403/.test(e));
}

const alert = (page: Page, text: string) => page.getByRole('alert').filter({ hasText: text });

describe('brokers and trade approvals in the browser', () => {
  it('connects a broker after confirming, authorises the bot, decides two trades, then stops the bot and disconnects', async () => {
    const account = await newAccount();
    const page = await signedIn(account);
    await openPage(page, 'Brokers');
    await page.getByText('Nothing connected yet. Pick a broker below.').waitFor();

    // Connect: the service asks who it is before it takes the keys.
    await page.getByRole('region', { name: 'Alpaca', exact: true }).getByRole('button', { name: 'Connect' }).click();
    const connect = page.getByRole('dialog', { name: 'Connect Alpaca' });
    await expect(connect.getByLabel('Account type').inputValue()).resolves.toBe('alpaca_paper');
    await connect.getByLabel('API key id').fill('PKE2E0001TEST');
    await connect.getByLabel('API secret').fill('e2e-secret-never-shown');
    await connect.getByRole('button', { name: 'Connect' }).click();
    await confirmIdentity(page, account);
    await alert(page, 'Connected. Your keys are encrypted on the server.').waitFor();
    const card = page.getByRole('region', { name: 'My Alpaca account' });
    await card.getByText('key …TEST').waitFor();
    await expect(page.getByText('e2e-secret-never-shown').count()).resolves.toBe(0);

    // Authorise with the typed phrase.
    await card.getByRole('button', { name: 'Let the bot trade' }).click();
    const authorize = page.getByRole('dialog', { name: 'Authorize the bot' });
    const button = authorize.getByRole('button', { name: 'Authorize' });
    await authorize.getByLabel('Type AUTHORIZE My Alpaca account to confirm').fill('authorize My Alpaca account');
    await expect(button.isDisabled()).resolves.toBe(true);
    await authorize.getByLabel('Type AUTHORIZE My Alpaca account to confirm').fill('AUTHORIZE My Alpaca account ');
    await button.click();
    await alert(page, 'The bot may now trade on this broker, within your caps. You can stop it any time.').waitFor();
    await card.getByText('bot may trade').waitFor();
    await card.getByText('Caps: up to $5,000.00 per order and $25,000.00 per day.').waitFor();

    // The bot's proposals wait in the queue: approve one, skip another.
    await openPage(page, 'My bot');
    const trades = page.getByRole('group', { name: /^Buy / });
    await trades.first().waitFor();
    const count = await trades.count();
    expect(count).toBeGreaterThanOrEqual(2);
    await page.getByRole('heading', { name: `Waiting for your OK ${count}` }).waitFor();

    const first = (await trades.nth(0).getAttribute('aria-label')) ?? '';
    const [, qty = '', symbol = ''] = /^Buy ([\d,]+) (\S+)$/.exec(first) ?? [];
    await trades.nth(0).getByRole('button', { name: 'Why?' }).click();
    await trades.nth(0).getByText(/^Signal\./).waitFor();
    await trades.nth(0).getByRole('button', { name: 'Approve' }).click();
    await alert(page, `Bought ${qty.replaceAll(',', '')} ${symbol}: order placed on My Alpaca account.`).waitFor();
    await page.getByRole('heading', { name: `Waiting for your OK ${count - 1}` }).waitFor();

    const second = (await trades.nth(0).getAttribute('aria-label')) ?? '';
    const skipped = /^Buy [\d,]+ (\S+)$/.exec(second)?.[1] ?? '';
    await trades.nth(0).getByRole('button', { name: 'No' }).click();
    await alert(page, `Skipped: buy ${skipped}.`).waitFor();
    await expect(page.getByRole('group', { name: first }).count()).resolves.toBe(0);
    // The skipped trade leaves once the list reloaded after the decision is drawn, which may come after the notice.
    await page.getByRole('group', { name: second }).waitFor({ state: 'detached' });

    // Stop the bot, then disconnect after the question.
    await openPage(page, 'Brokers');
    await page.getByRole('region', { name: 'My Alpaca account' }).getByRole('button', { name: 'Stop the bot trading' }).click();
    await alert(page, 'The bot can no longer trade on this broker. Open positions were not sold.').waitFor();
    await page.getByRole('region', { name: 'My Alpaca account' }).getByRole('button', { name: 'Let the bot trade' }).waitFor();

    let question = '';
    page.once('dialog', (dialog) => {
      question = dialog.message();
      void dialog.accept();
    });
    await page.getByRole('region', { name: 'My Alpaca account' }).getByRole('button', { name: 'Disconnect' }).click();
    await page.getByText('Nothing connected yet. Pick a broker below.').waitFor();
    expect(question).toBe('Disconnect My Alpaca account? Its stored keys are wiped and its bots are paused.');

    // Nothing the stopped connection proposed is left to approve.
    await openPage(page, 'My bot');
    await page.getByText('Nothing waiting. When a strategy that asks first finds a trade, it shows up here.').waitFor();
    expect(unexpectedErrors(app as AppPage)).toEqual([]);
  });

  it('an IP allow-list without this address shuts the Brokers page, and adding the address opens it again', async () => {
    const account = await newAccount();
    const page = await signedIn(account);
    const allowed = page.getByLabel('Allowed addresses');
    const save = page.getByRole('button', { name: 'Save (asks for your password)' });

    await openPage(page, 'Settings');
    await page.getByRole('tab', { name: 'Security' }).click();
    // The allow-list arrives last; typing before it has would be overwritten.
    await page.getByText('127.0.0.1', { exact: true }).waitFor();
    await allowed.fill('203.0.113.7');
    await save.click();
    await confirmIdentity(page, account);
    await page.getByText('Allow-list saved. Wallet, brokers and bot now only work from those addresses.').waitFor();

    await openPage(page, 'Brokers');
    await alert(page, 'This account only works from the addresses on its IP allow-list, and 127.0.0.1 is not one of them.').waitFor();
    // Refused, the page does not know what is connected, so it does not say "nothing".
    await expect(page.getByText('Nothing connected yet. Pick a broker below.').count()).resolves.toBe(0);
    await expect(page.getByRole('button', { name: 'Connect' }).count()).resolves.toBe(0);

    await openPage(page, 'Settings');
    await page.getByRole('tab', { name: 'Security' }).click();
    await page.getByText('127.0.0.1', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Add my current address' }).click();
    await expect(allowed.inputValue()).resolves.toBe('203.0.113.7\n127.0.0.1');
    await save.click();
    await page.getByText('Allow-list saved. Wallet, brokers and bot now only work from those addresses.').waitFor();

    await openPage(page, 'Brokers');
    await page.getByRole('region', { name: 'Alpaca', exact: true }).getByRole('button', { name: 'Connect' }).waitFor();
    await expect(page.getByRole('alert').count()).resolves.toBe(0);
    expect(unexpectedErrors(app as AppPage)).toEqual([]);
  });
});

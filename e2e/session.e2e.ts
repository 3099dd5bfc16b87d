import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { closeBrowser, mainNav, newAccount, openApp, signIn, totp, unexpectedErrors, type AppPage } from './harness';

let app: AppPage | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
});
afterAll(closeBrowser);

/** Nothing went wrong on the page: no console errors, no policy violations. */
function expectCleanPage(opened: AppPage): void {
  expect(opened.errors).toEqual([]);
  expect(opened.violations).toEqual([]);
}

describe('a session in the browser', () => {
  it('signs in, stays signed in across a reload, moves through the pages and signs out', async () => {
    const account = await newAccount();
    app = await openApp();
    const { page } = app;

    await expect(page.getByRole('heading', { name: 'Welcome back' }).waitFor()).resolves.toBeUndefined();
    await signIn(page, account);
    await mainNav(page).waitFor();
    await expect(page.getByText(account.email).isVisible()).resolves.toBe(true);
    await page.getByLabel('Market indexes').waitFor();
    await expect(page.getByText('Practice only').isVisible()).resolves.toBe(true);

    await page.reload();
    await mainNav(page).waitFor();
    await expect(page.getByText(account.email).isVisible()).resolves.toBe(true);

    const labels = ['My bot', 'Check a stock', 'Holdings', 'Results', 'Test a strategy', 'News', 'My stocks', 'Market', 'Brokers', 'Settings'];
    for (const label of labels) {
      await mainNav(page).getByRole('button', { name: label }).click();
      await page.getByRole('heading', { level: 1, name: label }).waitFor();
      await expect(mainNav(page).getByRole('button', { name: label }).getAttribute('aria-current')).resolves.toBe('page');
    }
    await expect(mainNav(page).getByRole('button', { name: 'Admin' }).count()).resolves.toBe(0);

    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    await expect(page.evaluate(() => sessionStorage.getItem('quil_rt'))).resolves.toBeNull();

    // Signed out means signed out: a reload does not bring the session back.
    await page.reload();
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    expectCleanPage(app);
  });

  it('asks for the authenticator code when the account uses one', async () => {
    const account = await newAccount({ twoFactor: true });
    app = await openApp();
    const { page } = app;
    await signIn(page, account);
    await page.getByText('Enter the 6-digit code from your authenticator app.').waitFor();
    await page.getByLabel('Authenticator code').fill(await totp(account.totpSecret as string));
    await page.getByRole('button', { name: 'Sign in' }).click();
    await mainNav(page).waitFor();
    // The refusal that asked for the code is the only error the console may show.
    expect(unexpectedErrors(app, [403])).toEqual([]);
    expect(app.violations).toEqual([]);
  });

  it('shows the operator pages to an operator', async () => {
    const account = await newAccount({ operator: true });
    app = await openApp();
    const { page } = app;
    await signIn(page, account);
    await mainNav(page).getByRole('button', { name: 'Admin' }).click();
    await page.getByRole('heading', { level: 1, name: 'Admin' }).waitFor();
    await mainNav(page).getByRole('button', { name: 'Sim Lab' }).click();
    await page.getByRole('heading', { level: 1, name: 'Sim Lab' }).waitFor();
    expectCleanPage(app);
  });

  it('serves a page of the app on a path it does not know, with the policy', async () => {
    app = await openApp('/somewhere/else');
    await app.page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    expectCleanPage(app);
  });
});

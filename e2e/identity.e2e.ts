// Sign-in, registration, e-mail links, Google sign-in and the "Confirm it's you"
// dialog, in Chromium against the test-mode stand-in service.
import { randomUUID } from 'node:crypto';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { inject } from 'vitest';
import {
  closeBrowser,
  googleCredential,
  googleRecord,
  mailedToken,
  mainNav,
  newAccount,
  openApp,
  servicePost,
  signIn,
  totp,
  unexpectedErrors,
  useGoogleCredential,
  type Account,
  type AppPage,
} from './harness';

interface SentRequest {
  method: string;
  url: string;
  headers: Promise<Record<string, string>>;
  /** The answer's status; null when none came. */
  status: Promise<number | null>;
}

let app: AppPage | null = null;
let sent: SentRequest[] = [];

afterEach(async () => {
  // No human-check widget exists, so no request of any test may carry its token.
  for (const request of sent) expect(await request.headers).not.toHaveProperty('x-turnstile-token');
  sent = [];
  await app?.close();
  app = null;
});
afterAll(closeBrowser);

async function open(path = '/'): Promise<Page> {
  app = await openApp(path);
  app.page.on('request', (request) => {
    sent.push({
      method: request.method(),
      url: request.url(),
      headers: request.allHeaders(),
      status: request.response().then(
        (response) => response?.status() ?? null,
        () => null,
      ),
    });
  });
  return app.page;
}

function sentTo(path: string, method?: string): SentRequest[] {
  return sent.filter((r) => new URL(r.url).pathname === path && (!method || r.method === method));
}

/** The page misbehaved in no way but the refusals the flow itself asks for, by status. */
function expectCleanPage(expectedStatuses: readonly number[]): void {
  if (!app) throw new Error('no page is open');
  expect(app.violations).toEqual([]);
  expect(unexpectedErrors(app, expectedStatuses)).toEqual([]);
}

async function signedIn(page: Page, email: string): Promise<void> {
  await mainNav(page).waitFor();
  await page.getByText(email).waitFor();
}

async function openSecurity(page: Page): Promise<void> {
  await mainNav(page).getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('tab', { name: 'Security' }).click();
}

const dialog = (page: Page) => page.getByRole('dialog', { name: "Confirm it's you" });

describe('accounts', () => {
  it('registers, verifies the address through the development aid and signs in', async () => {
    const email = `new-${randomUUID().slice(0, 8)}@example.com`;
    const password = `pw-${randomUUID()}`;
    const page = await open();
    await page.getByRole('button', { name: 'New here? Create an account' }).click();
    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill(password);
    const create = page.getByRole('button', { name: 'Create account' });
    expect(await create.isDisabled()).toBe(true);
    await page.getByRole('checkbox').check();
    await create.click();
    await page.getByText('Check your email to verify your address, then sign in.').waitFor();

    await page.getByRole('button', { name: 'Dev only: verify this email now' }).click();
    await page.getByText('Email verified (dev). You can sign in now.').waitFor();
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    await page.getByRole('button', { name: 'Sign in' }).click();
    await signedIn(page, email);

    expect(sentTo('/api/v1/auth/register')).toHaveLength(1);
    expect(sentTo('/api/v1/auth/verify-email')).toHaveLength(1);
    expectCleanPage([]);
  });

  it('verifies an address once through the e-mail link', async () => {
    const email = `link-${randomUUID().slice(0, 8)}@example.com`;
    await servicePost('/api/v1/auth/register', { email, password: 'long enough password', accepted_terms: '2026-11-15' });
    const page = await open(`/#/verify?token=${await mailedToken(email, 'verify_email')}`);
    await page.getByRole('heading', { name: 'Verify your email' }).waitFor();
    await page.getByText('Email verified. You can sign in now.').waitFor();
    expect(sentTo('/api/v1/auth/verify-email', 'POST')).toHaveLength(1);

    await page.getByRole('button', { name: 'Back to sign in' }).click();
    await signIn(page, { email, password: 'long enough password' });
    await signedIn(page, email);
    expect(await page.evaluate(() => window.location.hash)).toBe('');
    expectCleanPage([]);
  });

  /** Presses a button and waits for the service's answer to the call it makes, so the same notice shown again is not taken for the last one. */
  async function pressFor(page: Page, button: string, path: string): Promise<void> {
    await Promise.all([page.waitForResponse((answer) => new URL(answer.url()).pathname === path), page.getByRole('button', { name: button }).click()]);
  }

  it('after too many wrong passwords, a reset through the mailed link lets the owner in at once', async () => {
    const account = await newAccount();
    const page = await open();
    await page.getByLabel('Email').fill(account.email);
    await page.getByLabel('Password').fill('what I thought it was');
    for (let i = 0; i < 5; i += 1) await pressFor(page, 'Sign in', '/api/v1/auth/login');
    await page.getByText('Incorrect email or password.').waitFor();
    // Even the right password now waits out the minute.
    await page.getByLabel('Password').fill(account.password);
    await pressFor(page, 'Sign in', '/api/v1/auth/login');
    await page.getByText('Too many failed attempts. Wait 1 minute, then try again.').waitFor();

    await page.getByRole('button', { name: 'Forgot your password?' }).click();
    await page.getByRole('heading', { name: 'Forgot your password?' }).waitFor();
    await page.getByLabel('Email').fill(account.email);
    await page.getByRole('button', { name: 'Send reset link' }).click();
    await page.getByText('If that address has an account, a reset link is on its way.').waitFor();

    // The person opens the link from the mail.
    await page.goto(`${inject('appOrigin')}/#/reset?token=${await mailedToken(account.email, 'reset_password')}`);
    await page.getByRole('heading', { name: 'Choose a new password' }).waitFor();
    const newPassword = `new-${randomUUID()}`;
    await page.getByLabel('New password (12+ characters)').fill(newPassword);
    await page.getByRole('button', { name: 'Update password' }).click();
    await page.getByText('Password updated. You can sign in now.').waitFor();
    await page.getByRole('button', { name: 'Back to sign in' }).click();

    await signIn(page, account);
    await page.getByText('Incorrect email or password.').waitFor();
    await page.getByLabel('Password').fill(newPassword);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await signedIn(page, account.email);
    expectCleanPage([401, 429]);
  });

  it('asking for reset links too often is refused in words of its own', async () => {
    const account = await newAccount();
    const page = await open('/#/forgot');
    await page.getByLabel('Email').fill(account.email);
    for (let i = 0; i < 5; i += 1) await pressFor(page, 'Send reset link', '/api/v1/auth/password/forgot');
    await page.getByText('If that address has an account, a reset link is on its way.').waitFor();
    await pressFor(page, 'Send reset link', '/api/v1/auth/password/forgot');
    await page.getByText('Too many reset links were asked for. Wait 1 minute, then ask again.').waitFor();
    expectCleanPage([429]);
  });
});

describe('confirming a protected action', () => {
  async function signInWithCode(page: Page, account: Account): Promise<void> {
    await signIn(page, account);
    await page.getByText('Enter the 6-digit code from your authenticator app.').waitFor();
    await page.getByLabel('Authenticator code').fill(await totp(account.totpSecret ?? ''));
    await page.getByRole('button', { name: 'Sign in' }).click();
    await signedIn(page, account.email);
  }

  it('cancel shows "Cancelled"; password and code let the save go through with the grant', async () => {
    const account = await newAccount({ twoFactor: true });
    const page = await open();
    await signInWithCode(page, account);
    await openSecurity(page);
    const save = page.getByRole('button', { name: 'Save (asks for your password)' });

    await save.click();
    await dialog(page).waitFor();
    await dialog(page).getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('alert').filter({ hasText: 'Cancelled' }).waitFor();
    expect(await dialog(page).count()).toBe(0);

    // The code first: waiting for a fresh one could outlast the short access token of these runs
    // while the dialog is open, and the confirmation itself is never renewed.
    const code = await totp(account.totpSecret ?? '');
    await save.click();
    await dialog(page).getByLabel('Password').fill(account.password);
    await dialog(page).getByLabel('Authenticator code (if you use MFA)').fill(code);
    await dialog(page).getByRole('button', { name: 'Confirm' }).click();
    await page.getByText('Allow-list removed.').waitFor();
    expect(await dialog(page).count()).toBe(0);

    // Waiting for a fresh code can outlast the access token: a save that met the expired token is
    // renewed and sent again, and only the sends after renewals count.
    const sends = sentTo('/api/v1/security/ip-allowlist', 'DELETE');
    const statuses = await Promise.all(sends.map((r) => r.status));
    const saves = sends.filter((_, i) => statuses[i] !== 401);
    expect(saves).toHaveLength(3); // cancelled, challenged again, repeated with the grant
    const stepUps = await Promise.all(saves.map(async (r) => (await r.headers)['x-step-up']));
    expect(stepUps.slice(0, 2)).toEqual([undefined, undefined]);
    expect(stepUps[2]).toMatch(/\S+/);
    expect(sentTo('/api/v1/auth/step-up', 'POST')).toHaveLength(1);
    // The sign-in's call for the code and the step-up challenges are 403s; a renewal may add a 401.
    expectCleanPage([401, 403]);
  });
});

describe('Google sign-in', () => {
  it('signs a new person in with Google, and confirms a protected action with Google again', async () => {
    const email = `g-${randomUUID().slice(0, 8)}@example.com`;
    const page = await open();
    // Counted from a load that the request listener saw from its start. The first load's button
    // first, so a script request of that load cannot land in the count.
    await page.getByRole('button', { name: 'Google (test): signin_with' }).waitFor();
    sent = [];
    await page.reload();
    await useGoogleCredential(page, googleCredential(email, 'g-subject'));
    await page.getByRole('button', { name: 'Google (test): signin_with' }).click();
    await signedIn(page, email);

    const record = await googleRecord(page);
    expect(record.init).toEqual({ client_id: 'morlesk-test.apps.googleusercontent.com', ux_mode: 'popup' });
    expect(record.buttons).toEqual([{ theme: 'outline', size: 'large', text: 'signin_with', shape: 'pill', width: 320 }]);

    // The account has no password: the dialog asks for Google instead.
    await openSecurity(page);
    await page.getByRole('button', { name: 'Save (asks for your password)' }).click();
    await dialog(page).waitFor();
    expect(await dialog(page).getByLabel('Password').count()).toBe(0);
    await useGoogleCredential(page, googleCredential(email, 'g-subject'));
    await dialog(page).getByRole('button', { name: 'Google (test): continue_with' }).click();
    await page.getByText('Allow-list removed.').waitFor();

    // One configuration request and one script for the whole page, both buttons included.
    expect(sentTo('/api/v1/auth/google/config', 'GET')).toHaveLength(1);
    expect(sent.filter((r) => r.url === 'https://accounts.google.com/gsi/client')).toHaveLength(1);
    expect(sentTo('/api/v1/auth/google', 'POST')).toHaveLength(1);
    expect(sentTo('/api/v1/auth/step-up', 'POST')).toHaveLength(1);
    expectCleanPage([401, 403]);
  });
});

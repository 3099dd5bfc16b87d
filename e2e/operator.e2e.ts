import type { Page } from 'playwright-core';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { inject } from 'vitest';
import type { EngineStatus, Session, StepUpAnswer } from '../contract';
import { closeBrowser, mainNav, newAccount, openApp, servicePost, signIn, type Account, type AppPage } from './harness';

let app: AppPage | null = null;
/** Operators whose console changed service-wide settings, put back after each test. */
const touched: Account[] = [];

/** A call straight to the service as a signed-in account; the answer's status and body. */
async function serviceCall(path: string, token: string, init: { method?: string; body?: object; stepUp?: string } = {}): Promise<{ status: number; body: unknown }> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` };
  if (init.stepUp) headers['X-Step-Up'] = init.stepUp;
  const answer = await fetch(inject('serviceUrl') + path, {
    method: init.method ?? 'GET',
    headers,
    body: init.body ? JSON.stringify(init.body) : undefined,
  });
  const text = await answer.text();
  return { status: answer.status, body: text ? (JSON.parse(text) as unknown) : null };
}

async function accessToken(account: Account): Promise<string> {
  const session = await servicePost<Session>('/api/v1/auth/login', {
    email: account.email,
    password: account.password,
    totp_code: null,
    device_id: null,
    device_label: 'e2e check',
  });
  return session.access_token;
}

/** The halt and the token are the whole service's: a test never leaves them set for the next. */
async function putBack(operator: Account): Promise<void> {
  const token = await accessToken(operator);
  const { step_up_token } = await servicePost<StepUpAnswer>('/api/v1/auth/step-up', { password: operator.password, totp_code: null, google_credential: null }, token);
  await serviceCall('/api/v1/admin/trading/resume', token, { method: 'POST', stepUp: step_up_token });
  await serviceCall('/api/v1/admin/news/x-token', token, { method: 'DELETE' });
}

afterEach(async () => {
  await app?.close();
  app = null;
  for (const operator of touched.splice(0)) await putBack(operator);
});
afterAll(closeBrowser);

async function openConsole(account: Account): Promise<Page> {
  app = await openApp();
  const { page } = app;
  await signIn(page, account);
  await mainNav(page).getByRole('button', { name: 'Admin' }).click();
  await page.getByRole('heading', { level: 1, name: 'Admin' }).waitFor();
  return page;
}

/** The refusal that asked for a confirmation is the only error the console may show. */
function unexpectedErrors(opened: AppPage): string[] {
  return opened.errors.filter((e) => !/status of 403/.test(e));
}

describe('the operator console in the browser', () => {
  it('halts trading for everyone and resumes it after "Confirm it\'s you"', async () => {
    const operator = await newAccount({ operator: true });
    touched.push(operator);
    const otherUser = await accessToken(await newAccount());
    const page = await openConsole(operator);

    await page.getByRole('heading', { name: 'Global trading halt: off' }).waitFor();
    await page.getByRole('button', { name: 'HALT trading' }).click();
    await page.getByRole('heading', { name: 'Global trading halt: ON' }).waitFor();
    await page.getByText('Trading is halted for every user', { exact: false }).waitFor();
    // The engine status that Home reads shows the halt to another user.
    expect(((await serviceCall('/api/v1/quant/engine', otherUser)).body as EngineStatus).global_halt).toBe(true);

    await page.getByRole('button', { name: 'Resume' }).click();
    const dialog = page.getByRole('dialog', { name: "Confirm it's you" });
    await dialog.getByLabel('Password').fill(operator.password);
    await dialog.getByRole('button', { name: 'Confirm' }).click();
    await page.getByRole('heading', { name: 'Global trading halt: off' }).waitFor();
    expect(((await serviceCall('/api/v1/quant/engine', otherUser)).body as EngineStatus).global_halt).toBe(false);

    await page.getByText(/ · admin\.trading_resume /).first().waitFor();
    expect(unexpectedErrors(app as AppPage)).toEqual([]);
    expect((app as AppPage).violations).toEqual([]);
  });

  it('saves the news-source token, shows only its hint, and removes it', async () => {
    const operator = await newAccount({ operator: true });
    touched.push(operator);
    const page = await openConsole(operator);
    const token = `AAAA${crypto.randomUUID().replaceAll('-', '')}Zq9K`;

    await page.getByText('X: off', { exact: true }).waitFor();
    const field = page.getByLabel('X bearer token');
    await field.fill(`  ${token}  `);
    await page.getByRole('button', { name: 'Save token' }).click();
    await page.getByText("Saved. The bot's news check now reads X as well as Google News.").waitFor();
    await page.getByText('X: on (…Zq9K)', { exact: true }).waitFor();
    expect(await field.inputValue()).toBe('');
    expect(await page.locator('body').innerText()).not.toContain(token.slice(4, 20));

    await page.getByRole('button', { name: 'Remove' }).click();
    await page.getByText('X removed.').waitFor();
    await page.getByText('X: off', { exact: true }).waitFor();
    expect(await page.getByRole('button', { name: 'Remove' }).count()).toBe(0);
    expect(app?.errors).toEqual([]);
  });

  it('a non-operator has no operator pages and the service refuses every console call', async () => {
    const account = await newAccount();
    app = await openApp();
    await signIn(app.page, account);
    await mainNav(app.page).getByRole('button', { name: 'Settings' }).waitFor();
    expect(await mainNav(app.page).getByText('Operator').count()).toBe(0);
    expect(await mainNav(app.page).getByRole('button', { name: 'Admin' }).count()).toBe(0);

    const token = await accessToken(account);
    const calls: [string, string, object?][] = [
      ['GET', '/api/v1/admin/overview'],
      ['POST', '/api/v1/admin/trading/halt'],
      ['POST', '/api/v1/admin/trading/resume'],
      ['GET', '/api/v1/admin/setup'],
      ['GET', '/api/v1/admin/intel/sources'],
      ['GET', '/api/v1/admin/news/status'],
      ['PUT', '/api/v1/admin/news/x-token', { bearer_token: 'B'.repeat(32) }],
      ['DELETE', '/api/v1/admin/news/x-token'],
    ];
    for (const [method, path, body] of calls) {
      expect(await serviceCall(path, token, { method, body }), `${method} ${path}`).toEqual({ status: 403, body: { detail: 'Operators only.' } });
    }
  });
});

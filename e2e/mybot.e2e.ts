import type { Page } from 'playwright-core';
import { afterAll, afterEach, describe, expect, inject, it } from 'vitest';
import type { BrokerConnection, MfaEnrollAnswer, Session, StepUpAnswer } from '../contract';
import { botBacktest } from '../service/src/domain/backtest';
import { DAILY_DEFAULTS } from '../service/src/domain/strategies';
import { closeBrowser, mainNav, newAccount, openApp, servicePost, serviceNow, signIn, totp, unexpectedErrors, type Account, type AppPage } from './harness';

let app: AppPage | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
});
afterAll(closeBrowser);

// Access tokens last ten seconds in these runs (401 before a renewal); refused starts are 409.
const EXPECTED_REFUSALS = [401, 409];

const TICKERS = (
  'AAPL MSFT NVDA JPM COST AMZN GOOGL META XOM KO V UNH PEP WMT HD MA LLY AVGO ORCL CRM ADBE NFLX AMD INTC ' +
  'CSCO TXN QCOM IBM CAT DE GE HON MMM BA LMT RTX NKE MCD SBUX DIS T VZ PFE MRK ABBV TMO DHR ABT BMY GS MS BAC C'
).split(' ');

/** Five stocks on which the flagship strategy passes its backtest gate on the run's day, picked the way the service judges them. */
function passingStocks(now = serviceNow()): string[] {
  for (let start = 0; start + 5 <= TICKERS.length; start++) {
    const symbols = TICKERS.slice(start, start + 5);
    if (botBacktest({ kind: 'morlesk_core', symbols, params: DAILY_DEFAULTS }, now).gate.passed) return symbols;
  }
  throw new Error("no five neighbouring tickers pass the backtest gate on the run's day");
}

async function post<T>(path: string, body: object, token: string, stepUp?: string): Promise<T> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` };
  if (stepUp) headers['X-Step-Up'] = stepUp;
  const answer = await fetch(inject('serviceUrl') + path, { method: 'POST', headers, body: JSON.stringify(body) });
  if (!answer.ok) throw new Error(`${path}: ${answer.status} ${await answer.text()}`);
  return (await answer.json()) as T;
}

/** Connects a broker account outside the browser and lets the bot trade on it. */
async function brokerAccount(account: Account, provider: string, label: string): Promise<string> {
  const session = await servicePost<Session>('/api/v1/auth/login', { email: account.email, password: account.password, totp_code: null, device_id: null, device_label: 'e2e setup' });
  const token = session.access_token;
  const grant = await post<StepUpAnswer>('/api/v1/auth/step-up', { password: account.password, totp_code: null, google_credential: null }, token);
  const conn = await post<BrokerConnection>('/api/v1/brokerages', { provider, label, credentials: { key_id: 'AKE2E00001234', secret: 'e2e-secret-1234' } }, token, grant.step_up_token);
  await post(`/api/v1/brokerages/${String(conn.id)}/authorize-trading`, { max_order_value: 1000, daily_notional_cap: 5000, confirm: `AUTHORIZE ${label}` }, token);
  return token;
}

async function openMyBot(account: Account, code?: string): Promise<Page> {
  app = await openApp();
  const { page } = app;
  await signIn(page, account);
  if (code) {
    await page.getByLabel('Authenticator code').fill(code);
    await page.getByRole('button', { name: 'Sign in' }).click();
  }
  await mainNav(page).getByRole('button', { name: 'My bot' }).click();
  await page.getByRole('heading', { level: 1, name: 'My bot' }).waitFor();
  return page;
}

/** Answers the next confirmation dialog and hands back its question. */
function answerNextQuestion(page: Page, accept: boolean): Promise<string> {
  return new Promise((resolve) => {
    page.once('dialog', (dialog) => {
      resolve(dialog.message());
      void (accept ? dialog.accept() : dialog.dismiss());
    });
  });
}

const alert = (page: Page, text: string | RegExp) => page.getByRole('alert').filter({ hasText: text });

async function createDraft(page: Page, name: string, stocks: string): Promise<void> {
  await page.getByLabel('Name').fill(name);
  await page.getByLabel('Stocks to monitor (up to 30)').fill(stocks);
  await page.getByRole('button', { name: 'Create draft' }).click();
  await page.getByRole('region', { name }).getByText('No backtest for this version yet. Starting needs a fresh one.').waitFor();
}

describe('my bot in the browser', () => {
  it('creates, backtests and starts a real-money strategy after the question, lets it trade alone, evaluates it and reads why it decided', async () => {
    const account = await newAccount();
    await servicePost('/api/v1/dev/live-trading', { on: true });
    try {
      const token = await brokerAccount(account, 'alpaca_live', 'Live account');
      const grant = await post<StepUpAnswer>('/api/v1/auth/step-up', { password: account.password, totp_code: null, google_credential: null }, token);
      const { secret } = await post<MfaEnrollAnswer>('/api/v1/auth/mfa/enroll', {}, token, grant.step_up_token);
      await servicePost('/api/v1/auth/mfa/confirm', { code: await totp(secret) }, token);

      const page = await openMyBot(account, await totp(secret));
      await expect(page.getByRole('tab', { name: 'Autonomous strategies' }).getAttribute('aria-selected')).resolves.toBe('true');
      const accountChoice = page.getByLabel('Broker account');
      await accountChoice.locator('option', { hasText: 'Live account (real money)' }).waitFor({ state: 'attached' });
      await expect(accountChoice.inputValue()).resolves.not.toBe('');

      const stocks = passingStocks();
      await createDraft(page, 'E2E core', stocks.join(', '));
      const card = page.getByRole('region', { name: 'E2E core' });
      await card.getByText(`${stocks.join(', ')} · 20% allocation · runs on Live account`).waitFor();

      await card.getByRole('button', { name: 'Backtest (out of sample)' }).click();
      await card.getByText(/^Out of sample /).waitFor();

      const question = answerNextQuestion(page, true);
      await card.getByRole('button', { name: 'Start' }).click();
      expect(await question).toMatch(/^This strategy hasn't earned real money yet\. It is still failing:\n\n- 20 trading days on practice money\n/);
      await alert(page, 'Strategy is live on your broker. It checks completed daily bars once per trading day, and the risk engine reviews every order.').waitFor();
      await card.getByRole('button', { name: 'Pause' }).waitFor();
      await expect(card.getByText('active', { exact: true }).count()).resolves.toBe(1);

      const auto = answerNextQuestion(page, true);
      await card.getByRole('button', { name: 'Switch to: trade automatically' }).click();
      expect(await auto).toBe('Let "E2E core" buy and sell on its own, without asking you each time? You can switch back any time.');
      await alert(page, '"E2E core" now trades automatically.').waitFor();
      await card.getByText('trades automatically', { exact: true }).waitFor();

      const evaluate = page.getByRole('button', { name: 'Evaluate active strategies now' });
      await evaluate.click();
      await alert(page, /\S/).waitFor();
      await evaluate.waitFor();
      const outcome = (await page.getByRole('alert').textContent()) ?? '';
      expect(outcome).not.toContain('undefined');
      expect(outcome).not.toContain('now trades automatically');

      await page.getByRole('tab', { name: 'Decision log' }).click();
      await page.getByRole('heading', { name: 'Decision log' }).waitFor();
      const rows = page.locator('tbody tr.click');
      await rows.first().waitFor();
      await rows.first().click();
      await page.getByText(/^\d+\. Risk engine$/).waitFor();
      await page.getByText(/^1\. Trend$/).waitFor();
      await page.getByText(/^Inputs: strategy = E2E core · close = /).waitFor();
      // The sign-in that asked for the authenticator code answered 403.
      expect(unexpectedErrors(app as AppPage, [...EXPECTED_REFUSALS, 403])).toEqual([]);
      expect((app as AppPage).violations).toEqual([]);
    } finally {
      await servicePost('/api/v1/dev/live-trading', { on: false });
    }
  });

  it('with the kill switch on, starting is refused with the service sentence and nothing starts', async () => {
    const account = await newAccount();
    const token = await brokerAccount(account, 'alpaca_paper', 'Practice at Alpaca');
    await servicePost('/api/v1/risk/kill-switch', {}, token);

    const page = await openMyBot(account);
    await createDraft(page, 'Halted one', 'AAPL MSFT');
    const card = page.getByRole('region', { name: 'Halted one' });
    await card.getByRole('button', { name: 'Start' }).click();
    await alert(page, 'The kill switch is on. Release it first.').waitFor();
    await expect(card.getByText('draft', { exact: true }).count()).resolves.toBe(1);
    // The list is read again after the refusal; Start comes back once it is in.
    await expect.poll(() => card.getByRole('button', { name: 'Start' }).isEnabled()).toBe(true);
    expect(unexpectedErrors(app as AppPage, EXPECTED_REFUSALS)).toEqual([]);
  });
});

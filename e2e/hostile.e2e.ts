// Every page against a service whose answers are hostile: texts carry markup and script, links
// and pictures are script or plain-http addresses, ids and symbols carry path and URL syntax.
// No script of the data may run, no id may leave its own path segment, and no link but http(s)
// may be clickable.
import { randomUUID } from 'node:crypto';
import type { FastifyInstance } from 'fastify';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { DevOutboxMail } from '../contract';
import { isHostileId, ownIds } from '../service/src/hostile';
import { accountSettings } from '../service/src/domain/accountSettings';
import { seedPracticeConnection } from '../service/src/domain/accounts';
import { botBacktest } from '../service/src/domain/backtest';
import { seedDemoHistory } from '../service/src/domain/demoHistory';
import { DAILY_DEFAULTS } from '../service/src/domain/strategies';
import { connectionsOf, newId } from '../service/src/state/brokers';
import { isTestOperatorAddress, portOf, runningClock, TEST_OPERATOR_DOMAIN, testServer } from '../service/src/testing';
import { closeBrowser, mainNav, openApp, openPracticePositions, serviceNow, signIn, type AppPage } from './harness';

let service: FastifyInstance;
let serviceUrl = '';
/** The raw path and query of every request the hostile service received, in order. */
const received: string[] = [];

beforeAll(async () => {
  service = await testServer({
    now: runningClock(inject('clockOffset')),
    allowedOrigins: [inject('appOrigin')],
    testing: { operatorAddress: isTestOperatorAddress },
    hostile: { received: (rawUrl) => received.push(rawUrl) },
  });
  await service.listen({ host: '127.0.0.1', port: 0 });
  serviceUrl = `http://127.0.0.1:${portOf(service)}`;
});

afterAll(async () => {
  await closeBrowser();
  await service?.close();
});

async function post(path: string, body: object): Promise<Response> {
  const answer = await fetch(serviceUrl + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  if (!answer.ok) throw new Error(`${path}: ${answer.status} ${await answer.text()}`);
  return answer;
}

/** A verified account at the hostile service, with broker accounts the bot may trade on. */
async function hostileAccount(operator: boolean): Promise<{ email: string; password: string }> {
  const email = `hostile-${randomUUID().slice(0, 8)}@${operator ? TEST_OPERATOR_DOMAIN : 'example.com'}`;
  const password = `pw-${randomUUID()}`;
  await post('/api/v1/auth/register', { email, password, accepted_terms: '2026-11-15' });
  const outbox = (await (await fetch(`${serviceUrl}/api/v1/dev/outbox?to=${encodeURIComponent(email)}`)).json()) as DevOutboxMail[];
  const token = outbox.find((mail) => mail.template === 'verify_email')?.payload.token;
  if (!token) throw new Error(`no verification mail for ${email}`);
  await post('/api/v1/auth/verify-email', { token });
  // A second device the person can sign out from Settings.
  await post('/api/v1/auth/login', { email, password, totp_code: null, device_id: null, device_label: 'Old phone' });
  // The history the demo account starts with, so the bot has traded and waits for approvals.
  const user = service.service.store.userByEmail(email);
  if (!user) throw new Error(`no account ${email}`);
  const { state } = service.service;
  seedDemoHistory(service.service, user.id);
  const practice = seedPracticeConnection(state, user.id, service.service.now());
  // And a connected broker account of the person's own, which the Brokers page lists.
  connectionsOf(state.brokers, user.id).push({ ...practice, id: newId(state.brokers, 'brk'), label: 'My Alpaca account', provider: 'alpaca_paper', hint: '…TEST' });
  // A Telegram chat linked earlier.
  accountSettings(service.service.store, user.id).chats.push({ id: 4242, username: 'oldchat' });
  return { email, password };
}

const TICKERS = 'AAPL MSFT NVDA JPM COST AMZN GOOGL META XOM KO V UNH PEP WMT HD MA LLY AVGO ORCL CRM ADBE NFLX AMD INTC'.split(' ');

/** Five stocks on which the flagship strategy passes its backtest gate on the run's day, so it may start. */
function passingStocks(now = serviceNow()): string[] {
  for (let start = 0; start + 5 <= TICKERS.length; start++) {
    const symbols = TICKERS.slice(start, start + 5);
    if (botBacktest({ kind: 'morlesk_core', symbols, params: DAILY_DEFAULTS }, now).gate.passed) return symbols;
  }
  throw new Error("no five neighbouring tickers pass the backtest gate on the run's day");
}

interface Walk {
  app: AppPage;
  page: Page;
  /** Alerts, confirms and prompts the page opened that nobody expected. */
  dialogs: string[];
  /** A confirm the person is about to be asked (its question); it is accepted once. */
  expectConfirm: RegExp | null;
  /** The questions of the confirms accepted so far. */
  confirmed: string[];

  /** Every time a script of the data ran. */
  pwned: string[];
  /** The navigation entries the walk opened. */
  visited: Set<string>;
  /** The signed-in account's password, for "Confirm it's you"; empty while signed out. */
  password: string;
}

/**
 * The app, signed out, with its calls to the service it was built for sent to the hostile one
 * instead; the page does not see the difference.
 */
async function openHostilePage(): Promise<Walk> {
  const app = await openApp();
  const { page, context } = app;
  const built = new URL(inject('serviceUrl')).origin;
  await context.route(
    (url) => url.origin === built,
    (route) => route.continue({ url: serviceUrl + route.request().url().slice(built.length) }),
  );
  const walk: Walk = { app, page, dialogs: [], expectConfirm: null, confirmed: [], pwned: [], visited: new Set(), password: '' };
  page.on('dialog', (dialog) => {
    if (dialog.type() === 'confirm' && walk.expectConfirm?.test(dialog.message())) {
      walk.expectConfirm = null;
      walk.confirmed.push(dialog.message());
      void dialog.accept();
      return;
    }
    walk.dialogs.push(`${dialog.type()}: ${dialog.message()}`);
    void dialog.dismiss();
  });
  await page.exposeFunction('__reportPwned', (where: string) => walk.pwned.push(where));
  await context.addInitScript(() => {
    // Reported the moment a payload sets it, even in a document that is gone when the test looks.
    Object.defineProperty(window, '__pwned', {
      configurable: false,
      set: () => void (window as unknown as { __reportPwned: (w: string) => void }).__reportPwned(location.href),
      get: () => undefined,
    });
  });
  await page.reload();
  await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
  return walk;
}

/** As `openHostilePage`, signed in to a new account. */
async function openHostileApp(operator: boolean): Promise<Walk> {
  const walk = await openHostilePage();
  const account = await hostileAccount(operator);
  walk.password = account.password;
  await signIn(walk.page, account);
  await mainNav(walk.page).waitFor();
  return walk;
}

/** The addresses of every link on the page that is not http or https. */
async function unsafeLinks(page: Page): Promise<string[]> {
  const hrefs = await page.locator('a[href]').evaluateAll((links) => links.map((a) => (a as HTMLAnchorElement).href));
  return hrefs.filter((href) => {
    try {
      return !['http:', 'https:'].includes(new URL(href).protocol);
    } catch {
      return true;
    }
  });
}

/**
 * Boxes whose content runs out of them, the page itself included: long unbroken service texts
 * must wrap inside their box, not push it, and the page, wider than the window.
 */
function spills(page: Page): Promise<string[]> {
  return page.locator('body, body *').evaluateAll((elements) =>
    elements
      .filter((el) => el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX === 'visible')
      .map((el) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}: ${el.scrollWidth} wide in ${el.clientWidth}`),
  );
}

async function expectNothingRan(walk: Walk, where: string): Promise<void> {
  expect(walk.pwned, `a script of the data ran on ${where}`).toEqual([]);
  // The content policy stops inline script; a page that let the data's markup in shows here.
  expect(walk.app.violations, `the policy blocked something on ${where}`).toEqual([]);
  expect(walk.dialogs, `a dialog opened on ${where}`).toEqual([]);
  expect(await unsafeLinks(walk.page), `links on ${where}`).toEqual([]);
  expect(await spills(walk.page), `boxes run over by their text on ${where}`).toEqual([]);
}

/**
 * What in one received path and query shows an id that left its own segment: a decoded segment
 * or query value holding part of a hostile id but not whole ones, or the id's tail read as query.
 */
function strays(rawUrl: string): string[] {
  const at = rawUrl.indexOf('?');
  const path = at < 0 ? rawUrl : rawUrl.slice(0, at);
  const search = at < 0 ? '' : rawUrl.slice(at + 1);
  const found: string[] = [];
  for (const piece of path.split('/').slice(1)) {
    let text: string;
    try {
      text = decodeURIComponent(piece);
    } catch {
      found.push(`undecodable segment ${piece}`);
      continue;
    }
    if (/[/?#]|\.\./.test(text) && !isHostileId(text)) found.push(`segment ${text}`);
  }
  for (const [key, value] of new URLSearchParams(search)) {
    if (key === 'stray') found.push('an id tail read as query');
    if (/\.\.\/|\/\.\.|#/.test(ownIds(value))) found.push(`query ${key}=${value}`);
  }
  return found.map((problem) => `${problem} in ${rawUrl}`);
}

/** Whether a call since the `from`th matched `path` with the segment it captures being one whole hostile id. */
function sentAsSegment(path: RegExp, from: number): boolean {
  return received.slice(from).some((url) => {
    const segment = path.exec(url)?.[1];
    if (segment === undefined) return false;
    try {
      return isHostileId(decodeURIComponent(segment));
    } catch {
      return false;
    }
  });
}

async function expectSentAsSegment(path: RegExp, from: number): Promise<void> {
  await expect.poll(() => sentAsSegment(path, from), { message: `a call to ${path} with a whole id as its segment` }).toBe(true);
}

/** The labels of the navigation's entries, as the signed-in person sees them. */
async function navEntries(page: Page): Promise<string[]> {
  return (await mainNav(page).getByRole('button').allTextContents()).map((text) => text.trim());
}

async function visit(walk: Walk, label: string): Promise<void> {
  const entry = mainNav(walk.page).getByRole('button', { name: label, exact: true });
  await entry.click();
  await expect.poll(() => entry.getAttribute('aria-current')).toBe('page');
  walk.visited.add(label);
  // Let the page's calls come back and render.
  await walk.page.waitForLoadState('networkidle');
  await expectNothingRan(walk, label);
}

/** Check a stock, opened from another page, analysed the hostile symbol it was handed. */
async function expectAnalysedHostileSymbol(walk: Walk, from: number): Promise<void> {
  await walk.page.getByRole('heading', { level: 1, name: 'Check a stock' }).waitFor();
  await expectSentAsSegment(/^\/api\/v1\/quant\/analyze\/([^/?]+)$/, from);
  await walk.page.waitForLoadState('networkidle');
  await expectNothingRan(walk, 'Check a stock');
}

/** The markup and script the hostile service adds to a text, as it shows when it stays text. */
const MARKUP_AS_TEXT = /<img src=x onerror=.*<script>/;

const alert = (page: Page, text: RegExp) => page.getByRole('alert').filter({ hasText: text });

/** The verification token the service mailed to an address. */
async function mailedToken(email: string, template: string): Promise<string> {
  const outbox = (await (await fetch(`${serviceUrl}/api/v1/dev/outbox?to=${encodeURIComponent(email)}`)).json()) as DevOutboxMail[];
  const token = outbox.filter((mail) => mail.template === template).at(-1)?.payload.token;
  if (!token) throw new Error(`no ${template} mail for ${email}`);
  return token;
}

describe('every page against hostile data', () => {
  it('signed out: the sign-in screen and the e-mail link screens', { timeout: 120_000 }, async () => {
    const walk = await openHostilePage();
    const { page } = walk;
    const welcome = page.getByRole('heading', { name: 'Welcome back' });
    try {
      await expectNothingRan(walk, 'the sign-in screen');
      // A refused sign-in shows the service's sentence.
      await signIn(page, { email: `nobody-${randomUUID().slice(0, 8)}@example.com`, password: 'not the password at all' });
      await alert(page, MARKUP_AS_TEXT).waitFor();
      await expectNothingRan(walk, 'a refused sign-in');

      // A new account, verified through the development aid.
      const email = `hostile-out-${randomUUID().slice(0, 8)}@example.com`;
      const password = `pw-${randomUUID()}`;
      await page.getByRole('button', { name: 'New here? Create an account' }).click();
      await page.getByRole('heading', { name: 'Create your account' }).waitFor();
      await page.getByLabel('Email').fill(email);
      await page.getByLabel('Password').fill(password);
      await page.getByRole('checkbox', { name: /^I am 18 or older/ }).check();
      await page.getByRole('button', { name: 'Create account' }).click();
      await alert(page, /^Check your email/).waitFor();
      await expectNothingRan(walk, 'a new account');
      await page.getByRole('button', { name: 'Dev only: verify this email now' }).click();
      await alert(page, /^Email verified \(dev\)/).waitFor();
      await welcome.waitFor();

      // The e-mail link screens: each shows the service's answer, good or bad.
      await page.getByRole('button', { name: 'Forgot your password?' }).click();
      await page.getByRole('heading', { name: 'Forgot your password?' }).waitFor();
      await page.getByLabel('Email').fill(email);
      await page.getByRole('button', { name: 'Send reset link' }).click();
      await alert(page, /^If that address has an account.*<script>/).waitFor();
      await expectNothingRan(walk, 'a reset link asked for');

      const reset = await mailedToken(email, 'reset_password');
      await page.goto(`${inject('appOrigin')}/#/reset?token=${reset}x`);
      await page.getByRole('heading', { name: 'Choose a new password' }).waitFor();
      await page.getByLabel('New password (12+ characters)').fill(`${password}-new`);
      await page.getByRole('button', { name: 'Update password' }).click();
      await alert(page, /^This reset link is not valid.*<script>/).waitFor();
      await expectNothingRan(walk, 'a refused reset link');
      await page.goto(`${inject('appOrigin')}/#/reset?token=${reset}`);
      await page.getByLabel('New password (12+ characters)').fill(`${password}-new`);
      await page.getByRole('button', { name: 'Update password' }).click();
      await alert(page, /^Password updated.*<script>/).waitFor();
      await expectNothingRan(walk, 'a new password');

      await page.goto(`${inject('appOrigin')}/#/verify?token=spent-or-never-sent`);
      await page.getByRole('heading', { name: 'Verify your email' }).waitFor();
      await alert(page, /^This verification link is not valid.*<script>/).waitFor();
      await expectNothingRan(walk, 'a refused verification link');
      const other = `hostile-link-${randomUUID().slice(0, 8)}@example.com`;
      await post('/api/v1/auth/register', { email: other, password, accepted_terms: '2026-11-15' });
      await page.goto(`${inject('appOrigin')}/#/verify?token=${await mailedToken(other, 'verify_email')}`);
      await alert(page, /^Email verified\. You can sign in now\..*<script>/).waitFor();
      await expectNothingRan(walk, 'a verification link');

      // Back on the sign-in screen, the new password opens the app.
      await page.getByRole('button', { name: 'Back to sign in' }).click();
      await welcome.waitFor();
      await signIn(page, { email, password: `${password}-new` });
      await mainNav(page).waitFor();
      await expectNothingRan(walk, 'the first page after signing in');
      expect(received.flatMap(strays)).toEqual([]);
    } finally {
      await walk.app.close();
    }
  });

  it('a person: every page of the navigation and what each opens', { timeout: 240_000 }, async () => {
    const walk = await openHostileApp(false);
    const { page } = walk;
    /** Where the calls an action makes start in `received`. */
    let from = 0;
    try {
      await visit(walk, 'Home');

      await visit(walk, 'My bot');
      const trade = page.getByRole('group', { name: /^Buy / }).first();
      await trade.getByRole('button', { name: 'Why?' }).click();
      await expectNothingRan(walk, 'a trade waiting for approval');
      from = received.length;
      await trade.getByRole('button', { name: 'Approve' }).click();
      await alert(page, /^Bought /).waitFor();
      await expectSentAsSegment(/^\/api\/v1\/approvals\/([^/?]+)\/approve$/, from);
      await expectNothingRan(walk, 'an approved trade');
      from = received.length;
      await page.getByRole('group', { name: /^Buy / }).first().getByRole('button', { name: 'No' }).click();
      await alert(page, /^Skipped: /).waitFor();
      await expectSentAsSegment(/^\/api\/v1\/approvals\/([^/?]+)\/reject$/, from);

      await page.getByLabel('Name').fill('Hostile core');
      await page.getByLabel('Stocks to monitor (up to 30)').fill(passingStocks().join(', '));
      await page.getByRole('button', { name: 'Create draft' }).click();
      const strategy = page.getByRole('region', { name: /^Hostile core/ });
      from = received.length;
      await strategy.getByRole('button', { name: 'Backtest (out of sample)' }).click();
      await strategy.getByText(/^Out of sample /).waitFor();
      await expectSentAsSegment(/^\/api\/v1\/strategies\/([^/?]+)\/backtest$/, from);
      from = received.length;
      await strategy.getByRole('button', { name: 'Start' }).click();
      await strategy.getByRole('button', { name: 'Pause' }).waitFor();
      await expectSentAsSegment(/^\/api\/v1\/strategies\/([^/?]+)\/activate$/, from);
      await expectNothingRan(walk, 'a started strategy');
      await page.getByRole('button', { name: 'Evaluate active strategies now' }).click();
      await page.getByRole('tab', { name: 'Decision log' }).click();
      await page.locator('tbody tr.click').first().click();
      await page.getByText(/^\d+\. Risk engine/).waitFor();
      await expectNothingRan(walk, "a decision's layers");
      await page.getByRole('tab', { name: 'Autonomous strategies' }).click();

      await visit(walk, 'Check a stock');
      await page.getByRole('textbox', { name: 'Ticker' }).fill('MSFT');
      await page.getByRole('button', { name: 'Analyze' }).click();
      await page.getByText(/MSFT.* close/).first().waitFor();
      await page.waitForLoadState('networkidle');
      await expectNothingRan(walk, 'an analysis');

      await visit(walk, 'Holdings');
      await openPracticePositions(page);
      await expectNothingRan(walk, 'the practice history');
      await visit(walk, 'Results');
      await page.getByRole('heading', { name: 'By strategy' }).waitFor();
      await expectNothingRan(walk, 'Results by strategy');

      await visit(walk, 'Test a strategy');
      await page.getByRole('button', { name: 'Run', exact: true }).click();
      await page.getByRole('heading', { name: /^Morlesk Core on / }).waitFor();
      await expectNothingRan(walk, 'a backtest');
      await page.getByRole('tab', { name: 'Compare strategies' }).click();
      await page.getByRole('group', { name: 'Strategies to compare' }).getByRole('checkbox').nth(1).check();
      await page.getByRole('button', { name: 'Run', exact: true }).click();
      await page.getByRole('heading', { name: 'Strategy comparison' }).waitFor();
      await expectNothingRan(walk, 'a comparison of strategies');

      await visit(walk, 'News');
      await page.getByLabel('Ticker').fill('NVDA');
      await page.getByRole('button', { name: 'Collect intelligence' }).click();
      await page.getByText('Weighted tone').waitFor();
      await expectNothingRan(walk, "a stock's intelligence");
      from = received.length;
      await page.getByRole('button', { name: /^Open .*NVDA.* in the engine$/ }).click();
      await expectAnalysedHostileSymbol(walk, from);
      await visit(walk, 'News');
      await page.getByRole('tab', { name: 'Headlines and world markets' }).click();
      await page.locator('.hero-news').waitFor();
      await page.waitForLoadState('networkidle');
      await expectNothingRan(walk, 'world headlines');
      for (const view of ['Market wire', 'My watchlists']) {
        await page.getByRole('group', { name: 'News' }).getByRole('button', { name: view }).click();
        await page.waitForLoadState('networkidle');
        await expectNothingRan(walk, `headlines, ${view}`);
      }

      await visit(walk, 'My stocks');
      await page.getByRole('textbox', { name: 'Watchlist name' }).fill('Tech');
      await page.getByRole('textbox', { name: 'Symbols' }).fill('aapl, msft');
      await page.getByRole('button', { name: 'Create' }).click();
      const watchlist = page.getByRole('region', { name: /^Tech/ });
      await watchlist.getByText(/^\$\d+\.\d\d$/).first().waitFor();
      await expectNothingRan(walk, 'a watchlist');
      // Home reads the watched stocks' signals; one opens in Check a stock.
      await visit(walk, 'Home');
      from = received.length;
      await page.locator('.sigs').getByRole('button').filter({ hasText: /MSFT/ }).click();
      await expectAnalysedHostileSymbol(walk, from);
      await visit(walk, 'My stocks');
      const list = page.getByRole('region', { name: /^Tech/ });
      from = received.length;
      await list.getByText(/MSFT/).first().click();
      await expectAnalysedHostileSymbol(walk, from);
      await visit(walk, 'My stocks');
      from = received.length;
      await page.getByRole('region', { name: /^Tech/ }).getByRole('button', { name: 'Delete' }).click();
      await page.getByText('No watchlists yet. Create one below.').waitFor();
      await expectSentAsSegment(/^\/api\/v1\/watchlists\/([^/?]+)$/, from);

      await visit(walk, 'Market');
      const screener = page.getByRole('table').filter({ has: page.getByRole('columnheader', { name: 'Symbol' }) });
      from = received.length;
      await screener.getByRole('row').nth(1).click();
      await expectAnalysedHostileSymbol(walk, from);

      await visit(walk, 'Brokers');
      from = received.length;
      await page.getByRole('region', { name: /^My Alpaca account/ }).getByRole('button', { name: 'Stop the bot trading' }).click();
      await alert(page, /The bot can no longer trade on this broker/).waitFor();
      await expectSentAsSegment(/^\/api\/v1\/brokerages\/([^/?]+)\/revoke-trading$/, from);
      await expectNothingRan(walk, 'a stopped broker');
      // Let the bot trade again: the phrase to type holds the account's hostile name.
      from = received.length;
      await page.getByRole('region', { name: /^My Alpaca account/ }).getByRole('button', { name: 'Let the bot trade' }).click();
      const authorize = page.getByRole('dialog', { name: 'Authorize the bot' });
      await authorize.getByRole('heading', { name: /^Let the bot trade on My Alpaca account.*<script>/ }).waitFor();
      await expectNothingRan(walk, 'the authorize dialog');
      const phrase = await authorize.getByText(/^AUTHORIZE My Alpaca account/).textContent();
      await authorize.getByLabel(/^Type .* to confirm$/).fill(phrase ?? '');
      await authorize.getByRole('button', { name: 'Authorize' }).click();
      await alert(page, /^The bot may now trade on this broker/).waitFor();
      await authorize.waitFor({ state: 'detached' });
      await expectSentAsSegment(/^\/api\/v1\/brokerages\/([^/?]+)\/authorize-trading$/, from);
      await page.getByRole('region', { name: /^My Alpaca account/ }).getByRole('button', { name: 'Stop the bot trading' }).waitFor();
      await expectNothingRan(walk, 'an authorized broker');
      // Disconnect it: the question names the account as plain text.
      from = received.length;
      walk.expectConfirm = /^Disconnect My Alpaca account/;
      await page.getByRole('region', { name: /^My Alpaca account/ }).getByRole('button', { name: 'Disconnect' }).click();
      await page.getByRole('region', { name: /^My Alpaca account/ }).waitFor({ state: 'detached' });
      expect(walk.confirmed).toHaveLength(1);
      await expectSentAsSegment(/^\/api\/v1\/brokerages\/([^/?]+)$/, from);
      await expectNothingRan(walk, 'a disconnected broker');
      await page.getByRole('region', { name: /^Alpaca/ }).getByRole('button', { name: 'Connect' }).click();
      const connect = page.getByRole('dialog', { name: /^Connect Alpaca/ });
      await connect.waitFor();
      await expectNothingRan(walk, 'the connect dialog');
      await connect.getByRole('button', { name: 'Cancel' }).click();
      await connect.waitFor({ state: 'detached' });

      await visit(walk, 'Settings');
      for (const tab of ['Risk limits and kill switch', 'Telegram approvals', 'Security', 'Account']) {
        await page.getByRole('tab', { name: tab }).click();
        await page.waitForLoadState('networkidle');
        await expectNothingRan(walk, `Settings, ${tab}`);
      }
      await page.getByRole('tab', { name: 'Telegram approvals' }).click();
      await page.getByRole('button', { name: 'Connect another chat' }).click();
      // A link takes a fresh confirmation.
      const confirmation = page.getByRole('dialog', { name: "Confirm it's you" });
      await confirmation.getByLabel('Password').fill(walk.password);
      await confirmation.getByRole('button', { name: 'Confirm' }).click();
      await confirmation.waitFor({ state: 'detached' });
      await page.getByText('The link works once and lasts 10 minutes.', { exact: false }).waitFor();
      await expectNothingRan(walk, 'a Telegram link');
      // The person sends the command shown to the bot, from a chat of a hostile name.
      const sendThis = page.getByText(/^In Telegram, send this to @\S+ <img.*<script>/);
      const command = await sendThis.locator('code').textContent();
      expect(command).toMatch(/^\/start \S+ <img.*<script>/);
      await post('/api/v1/dev/telegram/start', { command, username: 'newchat' });
      await page.getByText(/^Connected as @newchat <img.*<script>/).waitFor({ timeout: 15_000 });
      expect(await page.getByText('The link works once and lasts 10 minutes.', { exact: false }).count()).toBe(0);
      await expectNothingRan(walk, 'a newly linked Telegram chat');
      for (const chat of [/^Connected as @oldchat/, /^Connected as @newchat/]) {
        from = received.length;
        // The innermost box holding the chat's line holds its button.
        await page.locator('div').filter({ has: page.getByText(chat) }).last().getByRole('button', { name: 'Disconnect' }).click();
        await page.getByText(chat).waitFor({ state: 'detached' });
        await expectSentAsSegment(/^\/api\/v1\/telegram\/link\/([^/?]+)$/, from);
      }
      await page.getByRole('button', { name: 'Connect Telegram' }).waitFor();

      await page.getByRole('tab', { name: 'Security' }).click();
      from = received.length;
      await page.getByRole('row', { name: /Old phone/ }).getByRole('button', { name: 'Sign out' }).click();
      await page.getByRole('row', { name: /Old phone/ }).waitFor({ state: 'detached' });
      await expectSentAsSegment(/^\/api\/v1\/devices\/([^/?]+)$/, from);
      await expectNothingRan(walk, 'a device signed out');

      // A page added to the navigation later is walked too, or this fails.
      expect([...walk.visited].sort()).toEqual((await navEntries(page)).sort());
      expect(received.flatMap(strays)).toEqual([]);
    } finally {
      await walk.app.close();
    }
  });

  it('an operator: every page of the navigation, the operator pages among them', { timeout: 120_000 }, async () => {
    const walk = await openHostileApp(true);
    const { page } = walk;
    try {
      for (const label of await navEntries(page)) await visit(walk, label);
      await visit(walk, 'Sim Lab');
      await page.getByRole('heading', { name: 'How the bot did' }).waitFor();
      await page.getByRole('region', { name: 'The made-up stocks' }).getByRole('row').nth(1).click();
      await page.getByRole('heading', { name: /^\.\.\/[A-Z]+\/.* fake/ }).waitFor();
      await page.waitForLoadState('networkidle');
      await expectNothingRan(walk, "a made-up stock's chart");
      expect(received.flatMap(strays)).toEqual([]);
    } finally {
      await walk.app.close();
    }
  });
});

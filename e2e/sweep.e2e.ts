// Every screen of the app while the service fails in four ways, and an accessibility audit of each
// screen in both themes. A screen added to the navigation without a row here fails the first test.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Locator, Page, Request, Route } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { NAV_GROUPS, OPERATOR_GROUP, type PageKey } from '../web/core/navigation';
import { closeBrowser, mainNav, newAccount, openApp, signIn, type Account, type AppPage } from './harness';

afterAll(closeBrowser);

type Screen = PageKey | 'sign-in' | 'email-link';

interface Typed {
  /** The field's label and what the person types into it. */
  label: string;
  value: string;
  /** The button that sends it while the service fails. */
  send: string;
}

interface Row {
  /** Something the person types and sends; it must still be in its field afterwards. */
  typed?: Typed;
  /** A form the page fills from the service: after a failed load, changing a field and saving must send nothing. */
  loadedForm?: { label: string; value: string; save: string };
  /**
   * Where the page by design says nothing of a fault, the placeholder it keeps instead; it must be
   * on screen, and any message beside it readable. Never an empty-list sentence (NOTHING_FOUND):
   * an empty 200 answer read as "nothing found" tells the person something false.
   */
  quietly?: Partial<Record<Fault, string>>;
  /** Calls the page posts only to have something computed, which store nothing. */
  computes?: RegExp;
}

type Fault = 'an HTML 502 answer' | 'an empty 200 answer' | 'a dropped connection' | 'a refresh refused mid-session';

const FAULTS: readonly Fault[] = ['an HTML 502 answer', 'an empty 200 answer', 'a dropped connection', 'a refresh refused mid-session'];

function everyFault(text: string): Record<Fault, string> {
  return Object.fromEntries(FAULTS.map((fault) => [fault, text])) as Record<Fault, string>;
}

const ROWS: Record<Screen, Row> = {
  // Home says nothing of a failed request: each part keeps its placeholder.
  dashboard: { quietly: everyFault('Checking on the bot...') },
  sim: {},
  quant: { typed: { label: 'Ticker', value: 'MSFT', send: 'Analyze' } },
  portfolio: {},
  performance: {},
  lab: {},
  intel: { typed: { label: 'Ticker', value: 'NVDA', send: 'Collect intelligence' } },
  watchlists: { typed: { label: 'Watchlist name', value: 'Sweep list', send: 'Create' } },
  market: {},
  brokers: {},
  settings: { loadedForm: { label: 'Max order value ($)', value: '500', save: 'Save limits' } },
  simlab: { computes: /^POST \/api\/v1\/sim\// },
  admin: {},
  'sign-in': { typed: { label: 'Email', value: 'someone@example.com', send: 'Sign in' } },
  'email-link': { typed: { label: 'Email', value: 'someone@example.com', send: 'Send reset link' } },
};

/**
 * The pages' sentences for an empty list. An empty 200 answer is no list at all: none of these
 * may stand on a page that met one, beside a message or instead of it.
 */
const NOTHING_FOUND: readonly string[] = [
  'No strategies yet.',
  'Nothing waiting.',
  'No decisions yet.',
  'No strategy orders yet.',
  'Nothing in the last 72 hours.',
  'No stories match.',
  'No headlines right now.',
  'Nothing matches right now.',
  'Nothing connected yet.',
  'No watchlists yet.',
  'No open practice positions.',
  'No closed practice positions yet.',
  'No automated decisions yet.',
  'No calls yet.',
  'No open positions to measure.',
];

/** The empty-list sentences on screen. */
async function nothingFound(page: Page): Promise<string[]> {
  const shown: string[] = [];
  for (const sentence of NOTHING_FOUND) {
    if (await page.getByText(sentence, { exact: false }).first().isVisible()) shown.push(sentence);
  }
  return shown;
}

const OPERATOR_KEYS: readonly PageKey[] = OPERATOR_GROUP.items.map((item) => item.key);
const NAV_ENTRIES = [...NAV_GROUPS, OPERATOR_GROUP].flatMap((group) => group.items);
const labelOf = (key: PageKey): string => NAV_ENTRIES.find((item) => item.key === key)?.label ?? key;

// ---- the faults ------------------------------------------------------------------------------

const BAD_GATEWAY = '<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1><hr>nginx</body></html>';

/** The answer a fault gives to one request of the page; the browser's own preflight still reaches the service. */
function answer(fault: Fault, route: Route): Promise<void> {
  const request = route.request();
  if (request.method() === 'OPTIONS') return route.continue();
  const headers = { 'access-control-allow-origin': inject('appOrigin') };
  switch (fault) {
    case 'an HTML 502 answer':
      return route.fulfill({ status: 502, headers, contentType: 'text/html', body: BAD_GATEWAY });
    case 'an empty 200 answer':
      return route.fulfill({ status: 200, headers, contentType: 'application/json', body: '' });
    case 'a dropped connection':
      return route.abort('connectionreset');
    case 'a refresh refused mid-session': {
      // The access token has run out and the refresh token is no longer honoured.
      const detail = request.url().endsWith('/auth/refresh') ? 'Invalid refresh token' : 'Not authenticated';
      return route.fulfill({ status: 401, headers, contentType: 'application/json', body: JSON.stringify({ detail }) });
    }
  }
}

const isServiceCall = (url: URL) => url.href.startsWith(`${inject('serviceUrl')}/api/v1/`);

/** Makes every call to the service fail the fault's way until the returned function is called. */
async function failService(page: Page, fault: Fault): Promise<() => Promise<void>> {
  const handler = (route: Route) => answer(fault, route);
  await page.route(isServiceCall, handler);
  return () => page.unroute(isServiceCall, handler);
}

/** The frame's own calls, made on every page. */
const FRAME_CALLS = ['/api/v1/me', '/api/v1/market/calendar', '/api/v1/market/indices'];

/**
 * While it listens: the writes the page sent to the service (not the sign-in calls), and how many
 * calls of its own (not the frame's) the page made at all.
 */
function recordCalls(page: Page): { writes: string[]; own: () => number; stop: () => void } {
  const writes: string[] = [];
  let own = 0;
  const listener = (request: Request) => {
    const url = new URL(request.url());
    if (!isServiceCall(url) || request.method() === 'OPTIONS' || url.pathname.startsWith('/api/v1/auth/')) return;
    if (!FRAME_CALLS.includes(url.pathname)) own += 1;
    if (!['GET', 'HEAD'].includes(request.method())) writes.push(`${request.method()} ${url.pathname}`);
  };
  page.on('request', listener);
  return { writes, own: () => own, stop: () => page.off('request', listener) };
}

/**
 * Follows the page's calls to the service from now on. `settled` resolves once none is out and
 * none has started across two frames: every answer has been drawn and started nothing more.
 */
function followCalls(page: Page): { settled: () => Promise<void>; stop: () => void } {
  const out = new Set<Request>();
  let started = 0;
  const begin = (request: Request) => {
    if (!isServiceCall(new URL(request.url()))) return;
    out.add(request);
    started += 1;
  };
  const end = (request: Request) => out.delete(request);
  page.on('request', begin);
  page.on('requestfinished', end);
  page.on('requestfailed', end);
  const twoFrames = () => page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
  async function settled(): Promise<void> {
    const deadline = Date.now() + 15_000;
    for (;;) {
      const before = started;
      await twoFrames();
      if (out.size === 0 && started === before) return;
      if (Date.now() > deadline) throw new Error(`calls still out: ${[...out].map((request) => request.url()).join(', ')}`);
    }
  }
  const stop = () => {
    page.off('request', begin);
    page.off('requestfinished', end);
    page.off('requestfailed', end);
  };
  return { settled, stop };
}

// ---- what every case must end with -----------------------------------------------------------

/**
 * Texts that tell a person nothing: raw bodies, markup, programming words. A lost connection is
 * told in the browser's own words ("Failed to fetch"), which pass.
 */
const UNREADABLE = /^\s*$|[{}<>]|\bundefined\b|\bnull\b|\bNaN\b|\[object|Unexpected token|JSON|TypeError|SyntaxError/;

const SIGNED_OUT = 'signed out';

/** The messages on screen once the first shows and the page's other calls have settled. */
async function messages(page: Page, settled: () => Promise<void>, or?: Locator): Promise<string[]> {
  const alerts = page.getByRole('alert');
  await (or ? alerts.or(or) : alerts).first().waitFor({ timeout: 8_000 });
  await settled();
  return (await alerts.allInnerTexts()).map((text) => text.trim());
}

/** As `messages`, or SIGNED_OUT when the app went back to the sign-in screen instead. */
async function outcome(page: Page, settled: () => Promise<void>, quiet?: string): Promise<string[] | typeof SIGNED_OUT> {
  const signInScreen = page.getByRole('heading', { name: 'Welcome back' });
  const stand = quiet ? signInScreen.or(page.getByText(quiet, { exact: true })) : signInScreen;
  const shown = await messages(page, settled, stand);
  return (await signInScreen.isVisible()) ? SIGNED_OUT : shown;
}

/** Errors other than the failed loads the fault itself causes. */
function pageErrors(app: AppPage, from: number): string[] {
  return app.errors.slice(from).filter((error) => !error.startsWith('Failed to load resource:'));
}

const navButton = (page: Page, key: PageKey) => mainNav(page).getByRole('button', { name: labelOf(key), exact: true });

/** Opens a page from the navigation and waits for it to stand: its title, or Home's first heading. */
async function showPage(page: Page, key: PageKey): Promise<void> {
  await navButton(page, key).click();
  const shown = key === 'dashboard' ? page.locator('main .fade').getByRole('heading').first() : page.getByRole('heading', { level: 1, name: labelOf(key) });
  await shown.waitFor({ timeout: 10_000 });
  expect(await navButton(page, key).getAttribute('aria-current')).toBe('page');
}

/** Another page than `key`, to leave for and come back from. */
function elsewhere(key: PageKey): PageKey {
  return NAV_ENTRIES.find((item) => item.key !== key && !OPERATOR_KEYS.includes(item.key))!.key;
}

// ---- accessibility ---------------------------------------------------------------------------

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

interface Finding {
  rule: string;
  impact: string;
  target: string;
  summary: string;
  /** For a contrast finding: the text and background colours axe measured. */
  fg?: string;
  bg?: string;
}

/**
 * The serious findings that colours and texts the product fixes cause, not our structure; each
 * says why it stays. A contrast entry names the measured text colour (and the background when
 * the text colour alone is not the cause); anything else fails the audit.
 */
const FIXED_BY_DESIGN: readonly { rule: string; matches: (f: Finding) => boolean; why: string }[] = [
  { rule: 'color-contrast', matches: (f) => f.fg === '#5d6a85', why: 'the dark theme\'s --faint token: fine print, sub-lines, index names' },
  { rule: 'color-contrast', matches: (f) => f.fg === '#7a879c', why: 'the light theme\'s --faint token' },
  { rule: 'color-contrast', matches: (f) => f.fg === '#0b8a5a', why: 'the light theme\'s --good token on the panel and on --good-bg' },
  { rule: 'color-contrast', matches: (f) => f.fg === '#9a6b00', why: 'the light theme\'s --warn token on --panel2 and on --warn-bg' },
  { rule: 'color-contrast', matches: (f) => f.fg === '#ffffff' && f.bg === '#fb7185', why: 'the danger button: white text on the dark theme\'s --bad' },
  { rule: 'color-contrast', matches: (f) => f.fg === '#4c7fde', why: 'the logo sub-line: the light --accent at opacity .8' },
  { rule: 'color-contrast', matches: (f) => f.fg === '#6d788d' || f.fg === '#3587a4', why: 'chips of a dimmed broker card (opacity .82) in the light theme' },
  {
    rule: 'label-content-name-mismatch',
    matches: (f) => f.target === 'button[aria-label="Switch colour theme"]',
    why: 'the theme button\'s fixed name "Switch colour theme" beside its fixed texts "Switch to light" / "Back to Midnight Abyss"',
  },
];

/** Moderate by axe's measure, but they decide whether a screen reader can find the content at all. */
const LANDMARK_RULES = ['landmark-one-main', 'region'];

async function audit(page: Page, theme: 'dark' | 'light'): Promise<string[]> {
  // The resting look is audited: a pointer left over a button would measure its hover colours.
  await page.mouse.move(0, 0);
  const loaded = await page.evaluate(() => typeof (window as unknown as { axe?: unknown }).axe === 'object');
  if (!loaded) await page.addScriptTag({ content: AXE_SOURCE });
  const findings: Finding[] = await page.evaluate(async () => {
    interface Node {
      target: unknown[];
      failureSummary?: string;
      any: { data?: { fgColor?: string; bgColor?: string } | null }[];
    }
    const axe = (window as unknown as { axe: { run: (context: Document, options: object) => Promise<{ violations: { id: string; impact: string | null; nodes: Node[] }[] }> } }).axe;
    const result = await axe.run(document, { resultTypes: ['violations'], rules: { 'label-content-name-mismatch': { enabled: true } } });
    return result.violations.flatMap((v) =>
      v.nodes.map((node) => {
        const colours = node.any.find((check) => check.data?.fgColor)?.data;
        return { rule: v.id, impact: v.impact ?? '', target: node.target.map(String).join(' '), summary: node.failureSummary ?? '', fg: colours?.fgColor, bg: colours?.bgColor };
      }),
    );
  });
  return findings
    .filter((f) => f.impact === 'serious' || f.impact === 'critical' || LANDMARK_RULES.includes(f.rule))
    .filter((f) => !FIXED_BY_DESIGN.some((allowed) => allowed.rule === f.rule && allowed.matches(f)))
    .map((f) => `${theme}: ${f.rule} (${f.impact}) at ${f.target}: ${f.summary.replace(/\s+/g, ' ')}`);
}

/** Audits the screen as it stands in the dark theme and again in the light one, through the theme button. */
async function auditSignedIn(page: Page): Promise<string[]> {
  // Colours are measured once they have settled, not halfway through a transition.
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const dark = await audit(page, 'dark');
  const themeButton = page.getByRole('button', { name: 'Switch colour theme' });
  await themeButton.click();
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  const light = await audit(page, 'light');
  await themeButton.click();
  return [...dark, ...light];
}

/** Audits a signed-out screen in both themes, chosen through the stored setting and a reload. */
async function auditSignedOut(page: Page, ready: () => Promise<void>): Promise<string[]> {
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const found: string[] = [];
  for (const theme of ['dark', 'light'] as const) {
    await page.evaluate((t) => localStorage.setItem('quil_theme', t), theme);
    await page.reload();
    await ready();
    found.push(...(await audit(page, theme)));
  }
  await page.evaluate(() => localStorage.removeItem('quil_theme'));
  return found;
}

// ---- the table covers every screen -------------------------------------------------------------

describe('the sweep', () => {
  it('has a row for every navigation entry and both signed-out screens', () => {
    const screens = [...NAV_ENTRIES.map((item) => item.key), 'sign-in', 'email-link'].sort();
    expect(Object.keys(ROWS).sort()).toEqual(screens);
  });

  it('lets no page stay quiet behind an empty-list sentence', () => {
    const quiet = Object.values(ROWS).flatMap((row) => Object.values(row.quietly ?? {}));
    expect(quiet.filter((text) => NOTHING_FOUND.some((sentence) => text.startsWith(sentence)))).toEqual([]);
  });
});

// ---- signed-in pages ---------------------------------------------------------------------------

const PAGE_KEYS = NAV_ENTRIES.map((item) => item.key).filter((key) => key in ROWS);

describe.each(PAGE_KEYS)('the %s page', (key) => {
  const row = ROWS[key];
  let account: Account;
  let app: AppPage;

  beforeAll(async () => {
    account = await newAccount({ operator: OPERATOR_KEYS.includes(key) });
    app = await openApp('/', { bypassCSP: true });
    await signIn(app.page, account);
    await mainNav(app.page).waitFor();
  });
  afterAll(async () => app?.close());

  it.each(FAULTS)('under %s ends readable, keeps what was typed, and the frame still works', async (fault) => {
    const { page } = app;
    const away = elsewhere(key);
    await showPage(page, away);
    const errorsBefore = app.errors.length;
    const recorder = recordCalls(page);
    const calls = followCalls(page);
    const heal = await failService(page, fault);
    let signedOut = false;
    try {
      await navButton(page, key).click();
      if (row.typed) {
        await page.getByLabel(row.typed.label, { exact: true }).fill(row.typed.value);
        await page.getByRole('button', { name: row.typed.send, exact: true }).click();
      }
      const shown = await outcome(page, calls.settled, row.quietly?.[fault]).catch((nothing: unknown) => {
        // A page that asks the service for nothing has no fault to show (a page still to come).
        if (recorder.own() === 0) return [];
        throw nothing;
      });
      signedOut = shown === SIGNED_OUT;
      if (shown !== SIGNED_OUT) {
        expect(shown.filter((text) => UNREADABLE.test(text)), `messages: ${JSON.stringify(shown)}`).toEqual([]);
        if (fault === 'an empty 200 answer') expect(await nothingFound(page), 'an empty answer read as nothing found').toEqual([]);
        const quiet = row.quietly?.[fault];
        if (shown.length === 0 && quiet && recorder.own() > 0) await expect(page.getByText(quiet, { exact: true }).first().isVisible()).resolves.toBe(true);
        if (row.typed) await expect(page.getByLabel(row.typed.label, { exact: true }).inputValue()).resolves.toBe(row.typed.value);
        if (row.loadedForm) {
          // A new user's try: the failed load left fields to type in; nothing typed there may be saved.
          await page.getByLabel(row.loadedForm.label, { exact: true }).fill(row.loadedForm.value);
          const save = page.getByRole('button', { name: row.loadedForm.save, exact: true });
          if (await save.isEnabled()) await save.click();
          await calls.settled();
        }
      }
      // Only what the person sent may have been sent.
      if (!row.typed) expect(recorder.writes.filter((write) => !row.computes?.test(write))).toEqual([]);
    } finally {
      recorder.stop();
      calls.stop();
      await heal();
    }
    expect(pageErrors(app, errorsBefore)).toEqual([]);

    if (!signedOut) await showPage(page, away);
    if (fault === 'a refresh refused mid-session') {
      // The session is gone either way: back in through the sign-in screen.
      if (!signedOut) await page.getByRole('button', { name: 'Sign out' }).click();
      await signIn(page, account);
      await mainNav(page).waitFor();
    }
    await showPage(page, key);
    expect(pageErrors(app, errorsBefore)).toEqual([]);
  });

  it('has no serious accessibility finding in either theme', async () => {
    const { page } = app;
    const calls = followCalls(page);
    await showPage(page, key);
    // The page is audited as it stands once its answers are drawn.
    await calls.settled();
    calls.stop();
    expect(await auditSignedIn(page)).toEqual([]);
  });
});

// ---- signed-out screens ------------------------------------------------------------------------

interface SignedOutScreen {
  path: string;
  heading: string;
  /** The screen works again once the service does. */
  works: (page: Page) => Promise<void>;
}

const SIGNED_OUT_SCREENS: Record<'sign-in' | 'email-link', SignedOutScreen> = {
  'sign-in': {
    path: '/',
    heading: 'Welcome back',
    works: async (page) => {
      const account = await newAccount();
      await signIn(page, account);
      await mainNav(page).waitFor();
      await page.getByRole('button', { name: 'Sign out' }).click();
    },
  },
  'email-link': {
    path: '/#/forgot',
    heading: 'Forgot your password?',
    works: async (page) => {
      await page.getByLabel('Email', { exact: true }).fill('someone@example.com');
      await page.getByRole('button', { name: 'Send reset link' }).click();
      await page.getByRole('alert').filter({ hasNotText: /^\s*$/ }).first().waitFor();
    },
  },
};

describe.each(['sign-in', 'email-link'] as const)('the %s screen', (name) => {
  const screen = SIGNED_OUT_SCREENS[name];
  const typed = ROWS[name].typed!;
  let app: AppPage;
  const heading = () => app.page.getByRole('heading', { name: screen.heading });

  beforeAll(async () => {
    app = await openApp(screen.path, { bypassCSP: true });
    await heading().waitFor();
  });
  afterAll(async () => app?.close());

  it.each(FAULTS)('under %s ends readable, keeps what was typed, and works once the service does', async (fault) => {
    const { page } = app;
    await page.goto(inject('appOrigin') + screen.path);
    await heading().waitFor();
    const errorsBefore = app.errors.length;
    if (fault === 'a refresh refused mid-session') {
      // A stored session the service no longer honours: the screen comes up as it would signed out.
      await page.evaluate(() => sessionStorage.setItem('quil_rt', 'revoked-refresh-token'));
      const heal = await failService(page, fault);
      try {
        await page.reload();
        await heading().waitFor();
      } finally {
        await heal();
      }
      await expect(page.evaluate(() => sessionStorage.getItem('quil_rt'))).resolves.toBeNull();
    } else {
      await page.getByLabel(typed.label, { exact: true }).fill(typed.value);
      if (name === 'sign-in') await page.getByLabel('Password', { exact: true }).fill('correct horse battery');
      const heal = await failService(page, fault);
      const calls = followCalls(page);
      try {
        await page.getByRole('button', { name: typed.send, exact: true }).click();
        const shown = await messages(page, calls.settled);
        expect(shown.filter((text) => UNREADABLE.test(text)), `messages: ${JSON.stringify(shown)}`).toEqual([]);
        await expect(page.getByLabel(typed.label, { exact: true }).inputValue()).resolves.toBe(typed.value);
      } finally {
        calls.stop();
        await heal();
      }
    }
    expect(pageErrors(app, errorsBefore)).toEqual([]);
    await screen.works(page);
    expect(pageErrors(app, errorsBefore)).toEqual([]);
  });

  it('has no serious accessibility finding in either theme', async () => {
    await app.page.goto(inject('appOrigin') + screen.path);
    expect(await auditSignedOut(app.page, () => heading().waitFor())).toEqual([]);
  });
});

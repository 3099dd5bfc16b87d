// The real application (the WebDriver test build of the shell, with its compiled-in pages) driven by
// WebKitWebDriver against the stand-in service, with a person's keys and pointer through the X server.
// Every page of the navigation is known by something only it draws once its answers are in; each
// charted page's main action is done, and its charts must show drawn series in their pixels. Any
// uncaught error or unhandled rejection in the page fails the walk. scripts/webdriver-walk runs it
// on a private display, under the locale of its environment.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { FastifyInstance } from 'fastify';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ensureDemoAccounts } from '../../service/src/demo';
import { buildServer } from '../../service/src/server';
import { E2E_START, makeOperator, runningClock } from '../../service/src/testing';
import { decodePng, type Picture } from '../harness';
import { Driver, type ElementRef, type Session } from './driver';
import {
  BUTTON,
  BY_LABEL,
  CHART_PIXELS,
  CURRENT_ENTRY,
  DIALOG,
  ENABLED_BUTTON,
  LAYOUT_PROBLEMS,
  MONEY_IN_LANGUAGE,
  NAV,
  NAV_ENTRIES,
  PAGE_ERRORS,
  SCROLLED,
  SCROLL_TO_END,
  SIDE_BAR,
  WITH_TEXT,
} from './pageScripts';
import { Person } from './person';

const APP = process.env.MORLESK_APP_AUTOMATION ?? '';
const SERVICE_URL = process.env.MORLESK_API_URL ?? '';

/** Pixels of a chart's plotting area that must hold series: a line across it has thousands. */
const DRAWN_PIXELS = 300;
/** How strongly anything beneath a dialog's scrim may still show, per colour channel (of 255). */
const SCRIM_SHOW_THROUGH = 40;

let service: FastifyInstance;
let driver: Driver;
let app: Session;
let person: Person;
let kept = '';

/**
 * The language the shell must report for this environment's locale, as gettext reads it: the
 * untranslated C locale is American English, "de_DE.UTF-8" is "de-DE".
 */
function expectedLanguage(env: NodeJS.ProcessEnv): string {
  const locale = [env.LC_ALL, env.LC_MESSAGES, env.LANG].find((v) => v) ?? 'C';
  const name = locale.split(/[.@]/)[0] ?? 'C';
  if (name === 'C' || name === 'POSIX') return 'en-US';
  const listed = env.LANGUAGE?.split(':').find((v) => v);
  return (listed ?? name).replace('_', '-');
}

beforeAll(async () => {
  if (!APP || !SERVICE_URL) throw new Error('MORLESK_APP_AUTOMATION and MORLESK_API_URL must be set');
  // The development outbox lets the walk verify its account's address; the market lives on the
  // end-to-end runs' fixed day; every answer is read through its record, as in the service tests.
  service = await buildServer({ dev: true, now: runningClock(E2E_START - Date.now()), testing: { checkAnswers: true } });
  await service.listen({ host: '127.0.0.1', port: Number(new URL(SERVICE_URL).port) });
  driver = await Driver.start();
}, 60_000);

afterAll(async () => {
  await app?.close().catch(() => undefined);
  await driver?.stop();
  await service?.close();
  if (kept) await rm(kept, { recursive: true, force: true });
});

const find = (script: string, ...args: unknown[]) => app.run<ElementRef | null>(script, ...args);
const waitFor = (what: string, script: string, ...args: unknown[]) => app.until(what, () => find(script, ...args));

async function pageErrors(): Promise<string[]> {
  const seen = await app.run<string[] | null>(PAGE_ERRORS);
  if (seen === null) throw new Error('the page has no error recorder: is this the WebDriver test build?');
  return seen;
}

/** Fails with every page error since the start, so the first step that sees one names it. */
async function expectNoPageErrors(): Promise<void> {
  expect(await pageErrors()).toEqual([]);
}

async function expectSoundLayout(where: string): Promise<void> {
  const problems = await app.run<string[]>(LAYOUT_PROBLEMS);
  expect(problems, where).toEqual([]);
}

/** Waits until every library chart of the page (at least `count`) shows drawn series. */
async function expectChartsDrawn(where: string, count: number): Promise<string[]> {
  let last: { label: string; drawn: number }[] = [];
  try {
    await app.until(
      `${count} drawn chart(s) on ${where}`,
      async () => {
        last = await app.run<{ label: string; drawn: number }[]>(CHART_PIXELS);
        return last.length >= count && last.every((c) => c.drawn >= DRAWN_PIXELS);
      },
      30_000,
    );
  } catch (error) {
    const errors = await pageErrors().catch(() => []);
    throw new Error(`${String(error)}; charts: ${JSON.stringify(last)}; page errors: ${JSON.stringify(errors)}`);
  }
  return last.map((c) => `${c.label} (${c.drawn} drawn pixels)`);
}

/** What the walk saw on each page, printed at the end as the run's record. */
const seen: string[] = [];
function note(page: string, waitedFor: string, charts: string[] = []): void {
  seen.push(`${page}: waited for ${waitedFor}${charts.length ? `; charts: ${charts.join('; ')}` : ''}`);
}

/** What the fields hold now, in order. */
const valuesOf = (...fields: ElementRef[]) => app.run<string[]>('return [...arguments].map((f) => f.value);', ...fields);

/** Types into a field as a person does and waits to see the text there, as a person would. */
async function fill(field: ElementRef, text: string, pauseMs?: number): Promise<void> {
  await person.click(field);
  await person.type(text, pauseMs);
  await app.until(`"${text}" in the field`, async () => (await valuesOf(field))[0]!.endsWith(text));
}

/** Selects what a field holds and types over it, then waits to see the new text. */
async function replaceText(field: ElementRef, text: string, pauseMs?: number): Promise<void> {
  await person.click(field);
  await person.press('ctrl+a');
  await person.type(text, pauseMs);
  await app.until(`"${text}" in the field`, async () => (await valuesOf(field))[0] === text);
}

async function openPage(name: string): Promise<void> {
  // Left at its end, so the next page shows whether it opens at its own top.
  await app.run(SCROLL_TO_END);
  const nav = await find(NAV);
  await person.click(await waitFor(`the entry "${name}"`, BUTTON, name, nav));
  await app.until(`"${name}" to be the current page`, async () => (await app.run<string | null>(CURRENT_ENTRY)) === name);
}

/** Opens a page of the navigation, waits for what only it draws, and checks how it opened. */
async function visit(name: string, waitedFor: string, marker: string, ...args: unknown[]): Promise<ElementRef> {
  await openPage(name);
  const found = await waitFor(`${waitedFor} on ${name}`, marker, ...args);
  expect(await app.run<number>(SCROLLED), `${name} opens at its top`).toBe(0);
  return found;
}

const kpi = (label: string) => [WITH_TEXT, 'main .kpi .l', label] as const;
const heading = (text: string) => [WITH_TEXT, 'main h2', text] as const;

describe('the application under WebDriver, as a person uses it', () => {
  // Each step goes on from where the one before left the window: after a failure, the rest is skipped.
  let failed = false;
  beforeEach((context) => {
    if (failed) context.skip();
  });
  afterEach((context) => {
    if (context.task.result?.state === 'fail') failed = true;
  });
  // The demo account as scripts/run makes it, with the history its strategies made, made an
  // operator so the walk sees the operator pages too.
  let email = '';
  let password = '';

  it('reports a valid language for the locale it runs under', async () => {
    kept = await mkdtemp(path.join(tmpdir(), 'walk-demo-'));
    ({ email, password } = (await ensureDemoAccounts(service, path.join(kept, 'demo-accounts.json'))).demo);
    makeOperator(service, email);
    app = await driver.session(APP, ['--automation']);
    expect(await app.url()).toMatch(/^morlesk:\/\/localhost\//);
    await waitFor('the sign-in screen', WITH_TEXT, 'h1, h2', 'Welcome back');

    const language = await app.run<string>('return navigator.language;');
    console.log(`navigator.language: ${language} (LC_ALL=${process.env.LC_ALL ?? ''} LANG=${process.env.LANG ?? ''})`);
    expect(() => Intl.getCanonicalLocales(language)).not.toThrow();
    expect(language).toBe(expectedLanguage(process.env));
    person = await Person.find(app);
  });

  it('signs in with what was typed, keys and pointer as a person uses them', async () => {
    await fill(await waitFor('the email field', BY_LABEL, 'Email'), email);
    await fill(await waitFor('the password field', BY_LABEL, 'Password'), password);
    await person.click(await waitFor('the sign-in button', BUTTON, 'Sign in'));
    await waitFor('the main navigation', NAV);
    await expectNoPageErrors();
  });

  it('shows every page of the navigation by what only that page draws', async () => {
    const entries = await app.run<string[]>(NAV_ENTRIES);
    // The walk knows each page; a page it does not know fails here until it learns it.
    expect(entries).toEqual(['Home', 'My bot', 'Check a stock', 'Holdings', 'Results', 'Test a strategy', 'News', 'My stocks', 'Market', 'Brokers', 'Settings', 'Sim Lab', 'Admin']);

    await visit('My bot', 'the execution quality the service reported', ...heading('Execution quality, last 30 days'));
    note('My bot', 'the heading "Execution quality, last 30 days" of its loaded report');
    await expectSoundLayout('My bot');

    await visit('Home', 'a signal row of what the bot sees today', 'return document.querySelector("main .sigs .sig");');
    // A new account's curve may be too short to draw yet: then the card says so instead.
    const curve = await waitFor('the account value card\'s chart or its sentence', 'const card = [...document.querySelectorAll("main section")].find((s) => s.querySelector("h2")?.textContent.trim() === "Account value over time"); return card?.querySelector(".lw, p.muted") ?? null;');
    const homeCharts = (await app.run<boolean>('return arguments[0].classList.contains("lw");', curve)) ? await expectChartsDrawn('Home', 1) : [];
    note('Home', `a row of "What the bot sees today"${homeCharts.length ? '' : '; the account value card says its chart fills in later'}`, homeCharts);
    await expectSoundLayout('Home');

    await visit('Holdings', 'the portfolio risk, loaded', 'const card = [...document.querySelectorAll("main section")].find((s) => s.querySelector("h2")?.textContent.trim() === "Portfolio risk"); return card && !card.querySelector(".skel") ? card : null;');
    await person.click(await waitFor('the practice history', WITH_TEXT, 'summary', 'Old practice account history (fake money)'));
    const value = await waitFor('the practice account value', 'return [...document.querySelectorAll("main .kpi")].find((k) => k.querySelector(".l")?.textContent.trim() === "Practice account value")?.querySelector(".v") ?? null;');
    const money = await app.run<string>('return arguments[0].textContent.trim();', value);
    expect(await app.run<string | null>(MONEY_IN_LANGUAGE, money), `money "${money}" in the page's language`).toBeNull();
    note('Holdings', `the card "Portfolio risk" with its answer in, then the practice account value (${money}); it draws no chart`);
    await expectSoundLayout('Holdings');

    await visit('Results', 'the measured return', ...kpi('Return'));
    const pnl = await app.run<string>('return [...document.querySelectorAll("main .kpi")].find((k) => k.querySelector(".l")?.textContent.trim() === "Realized P&L")?.querySelector(".v")?.textContent.trim() ?? "";');
    expect(await app.run<string | null>(MONEY_IN_LANGUAGE, pnl), `money "${pnl}" in the page's language`).toBeNull();
    note('Results', `the tile "Return" and the realized P&L (${pnl})`, await expectChartsDrawn('Results', 2));
    await expectSoundLayout('Results');

    await visit('Market', 'the index tiles', ...kpi('S&P 500 · SPY'));
    await expectChartsDrawn('Market', 1);
    const period = await find('return document.querySelector(\'main [role="group"][aria-label="Period"]\');');
    await person.click(await waitFor('the range "1y"', BUTTON, '1y', period));
    const year = await find(BUTTON, '1y', period);
    await app.until('"1y" to be chosen', () => app.run<boolean>('return arguments[0].classList.contains("on");', year));
    note('Market', 'the tile "S&P 500 · SPY", then picked the range "1y"', await expectChartsDrawn('Market after "1y"', 1));
    await expectSoundLayout('Market');

    await visit('Brokers', 'the brokers one can add', ...heading('Add a broker'));
    note('Brokers', 'the heading "Add a broker" over the catalogue');
    await expectSoundLayout('Brokers');

    await visit('Settings', 'the stored limits', ENABLED_BUTTON, 'Save limits');
    note('Settings', 'the "Save limits" button, enabled once the stored limits are in');
    await expectSoundLayout('Settings');

    await visit('Admin', 'the trading halt the service reported', ...heading('/^Global trading halt: (on|off)$/'));
    note('Admin', 'the heading "Global trading halt: on/off"');
    await expectSoundLayout('Admin');
    await expectNoPageErrors();
  });

  it('Check a stock: analyses a ticker and draws its price, RSI and MACD', async () => {
    await visit('Check a stock', 'the analysis of the current ticker', ...kpi('/ close$/'));
    await replaceText(await waitFor('the ticker field', BY_LABEL, 'Ticker'), 'MSFT');
    await person.click(await waitFor('"Analyze"', ENABLED_BUTTON, 'Analyze'));
    await waitFor('the analysis of MSFT', ...kpi('MSFT close'));
    note('Check a stock', 'the tile "MSFT close" after analysing MSFT', await expectChartsDrawn('Check a stock', 3));
    await expectSoundLayout('Check a stock');
    // A strategy's "yes" is a chip in a narrow column: the stocks are analysed until one shows.
    let yes: string | null = null;
    for (const ticker of ['AAPL', 'NVDA', 'JPM', 'COST', 'XOM', 'AMZN', 'KO', 'TSLA']) {
      if (await find(WITH_TEXT, 'main td .chip', 'yes')) {
        yes = await app.run<string>('return document.querySelector("main .kpi .l").textContent.trim();');
        break;
      }
      await replaceText(await find(BY_LABEL, 'Ticker') as ElementRef, ticker);
      await person.click(await waitFor('"Analyze"', ENABLED_BUTTON, 'Analyze'));
      await waitFor(`the analysis of ${ticker}`, ...kpi(`${ticker} close`));
    }
    // The made-up market decides the signals; a day with none anywhere leaves nothing to check.
    if (yes) await expectSoundLayout(`Check a stock (${yes})`);
    note('Check a stock, a "yes" chip', yes ? `the tile "${yes}" whose signals hold a "yes"` : 'none of the stocks signals "yes" today');
    await expectNoPageErrors();
  });

  it('Check a stock: draws its charts where the platform reports the language "C"', async () => {
    // What WebKitGTK reports under the C locale without the shell's languages: the charts must not
    // depend on it.
    await app.run(`for (const [name, value] of [['language', 'C'], ['languages', ['C']]]) {
        Object.defineProperty(navigator, name, { configurable: true, get: () => value });
      }`);
    try {
      await replaceText(await waitFor('the ticker field', BY_LABEL, 'Ticker'), 'NVDA');
      await person.click(await waitFor('"Analyze"', ENABLED_BUTTON, 'Analyze'));
      await waitFor('the analysis of NVDA', ...kpi('NVDA close'));
      note('Check a stock, language "C"', 'the tile "NVDA close"', await expectChartsDrawn('Check a stock under "C"', 3));
      await expectNoPageErrors();
    } finally {
      await app.run('delete navigator.language; delete navigator.languages;');
    }
  });

  it('Check a stock: says there is no data for a ticker the market does not know', async () => {
    const sentence = 'No price data for "ZZZQX". Check the ticker (US stocks, such as AAPL or BRK.B).';
    await replaceText(await waitFor('the ticker field', BY_LABEL, 'Ticker'), 'ZZZQX');
    await person.click(await waitFor('"Analyze"', ENABLED_BUTTON, 'Analyze'));
    await waitFor('the no-data sentence', WITH_TEXT, 'main .alert', sentence);
    expect(await find(...kpi('ZZZQX close'))).toBeNull();
    note('Check a stock, an unknown ticker', `the sentence "${sentence}" after analysing ZZZQX`);
    await expectNoPageErrors();
  });

  it('Test a strategy: runs a backtest and a comparison and draws both', async () => {
    await visit('Test a strategy', 'the strategies the service offers', 'return document.querySelector("main .card.flat .chip");');
    await person.click(await waitFor('"Run"', ENABLED_BUTTON, 'Run'));
    await waitFor('the backtest result', 'return document.querySelector("main .lw");');
    const backtest = await expectChartsDrawn('the backtest', 1);
    await person.click(await waitFor('the tab "Compare strategies"', WITH_TEXT, '[role="tab"]', 'Compare strategies'));
    await person.click(await waitFor('"Run"', ENABLED_BUTTON, 'Run'));
    await waitFor('the comparison', 'return [...document.querySelectorAll("main .lw")].find((c) => c.getAttribute("aria-label").split(", ").length > 1) ?? null;');
    const comparison = await expectChartsDrawn('the comparison', 1);
    note('Test a strategy', 'a strategy card of the catalogue; ran a backtest, then a comparison', [...backtest, ...comparison]);
    await expectSoundLayout('Test a strategy');
    await expectNoPageErrors();
  });

  it('Sim Lab: runs the bot, picks a stock and draws the account and the stock with its trades', async () => {
    await visit('Sim Lab', 'the form to run the bot', ENABLED_BUTTON, 'Run the bot');
    await person.click(await waitFor('"Run the bot"', ENABLED_BUTTON, 'Run the bot'));
    await waitFor('the outcome', ...kpi('Ending value'));
    const account = await expectChartsDrawn('the Sim Lab run', 1);
    await person.click(await waitFor('a made-up stock', 'return document.querySelector("main tr.click");'));
    await waitFor('the chosen stock\'s price chart', 'return document.querySelector(\'main .lw[aria-label^="Price chart"]\');');
    const stock = (await expectChartsDrawn('the chosen stock', 2)).slice(account.length);
    note('Sim Lab', 'the "Run the bot" button; ran the bot and picked the first made-up stock', [...account, ...stock]);
    await expectSoundLayout('Sim Lab');
    await expectNoPageErrors();
  });

  it('News: collects what is said about a ticker and shows every column of it', async () => {
    await visit('News', 'the ticker field of "By stock"', BY_LABEL, 'Ticker');
    await fill(await waitFor('the ticker field', BY_LABEL, 'Ticker'), 'NVDA');
    await person.click(await waitFor('"Collect intelligence"', ENABLED_BUTTON, 'Collect intelligence'));
    await waitFor('the weighted tone', ...kpi('Weighted tone'));
    await waitFor('the headlines', 'return document.querySelector("main .scroll table");');
    note('News', 'the tile "Weighted tone" and the headline table after collecting NVDA');
    await expectSoundLayout('News');
    await expectNoPageErrors();
  });

  it('My stocks: keeps what was typed in each field, the next field clicked once the text shows', async () => {
    await visit('My stocks', 'the watchlists the service holds', 'return document.querySelector("main section[aria-label]") ?? [...document.querySelectorAll("main .card")].find((c) => c.textContent.startsWith("No watchlists yet")) ?? null;');
    const name = await waitFor('the name field', BY_LABEL, 'Watchlist name');
    const symbols = (await find(BY_LABEL, 'Symbols'))!;
    await fill(name, 'TECH');
    await fill(symbols, 'AAPL MSFT');
    expect(await valuesOf(name, symbols)).toEqual(['TECH', 'AAPL MSFT']);
    await person.click(await waitFor('"Create"', ENABLED_BUTTON, 'Create'));
    const list = await waitFor('the new watchlist', 'return document.querySelector(\'main section[aria-label="TECH"]\');');
    expect(await app.run<string[]>('return [...arguments[0].querySelectorAll("tbody tr td:first-child")].map((td) => td.textContent.trim());', list)).toEqual(['AAPL', 'MSFT']);
    note('My stocks', 'the lists\' card; typed "TECH", then "AAPL MSFT" in the symbols, and created it');
    await expectSoundLayout('My stocks');
    await expectNoPageErrors();
  });

  it('My bot: an edit inside the stocks to monitor stays where it was typed when the name follows', async () => {
    await visit('My bot', 'the strategies already there', 'return document.querySelector("main section.card[aria-label]");');
    const stocks = await waitFor('the stocks to monitor', BY_LABEL, 'Stocks to monitor (up to 30)');
    const name = (await find(BY_LABEL, 'Name'))!;
    // At 80 ms a key: over the default list, back five places, an insertion, then the name.
    await replaceText(stocks, 'GOOGL, META, KO, V', 80);
    await person.press(...Array<string>(5).fill('Left'));
    await person.type('XOM, ', 80);
    await app.until('the insertion in the field', async () => (await valuesOf(stocks))[0] === 'GOOGL, META, XOM, KO, V');
    await fill(name, 'Walk energy mix', 80);
    expect(await valuesOf(stocks, name)).toEqual(['GOOGL, META, XOM, KO, V', 'Walk energy mix']);
    note('My bot, the new-strategy form', 'the strategies on the page; typed "GOOGL, META, KO, V", five keys left, "XOM, ", then "Walk energy mix" in the name: read back "GOOGL, META, XOM, KO, V" and "Walk energy mix"');
    await expectNoPageErrors();
  });

  it('drop-down lists open in the colours of the theme', async () => {
    await openPage('My bot');
    const list = await waitFor('the strategy list', BY_LABEL, 'Strategy');
    for (const theme of ['dark', 'light'] as const) {
      if (theme === 'light') await person.click(await waitFor('"Switch colour theme"', BUTTON, 'Switch colour theme'));
      const brightness = await app.until(`a ${theme} pop-up`, async () => {
        const seen = await popUpBrightness(list);
        return (theme === 'dark' ? seen < 0.35 : seen > 0.65) ? seen : null;
      });
      note(`a drop-down list, ${theme} theme`, `its pop-up (brightness ${brightness.toFixed(2)})`);
    }
    await person.click(await waitFor('"Switch colour theme"', BUTTON, 'Switch colour theme'));
  });

  it('"Confirm it\'s you" over the connect dialog hides what lies beneath it', async () => {
    await openPage('Brokers');
    await person.click(await waitFor('a broker to connect', BUTTON, 'Connect'));
    const connect = await waitFor('the connect dialog', 'return document.querySelector(\'[role="dialog"][aria-label^="Connect "]\');');
    for (const field of await app.run<ElementRef[]>('return [...arguments[0].querySelectorAll("input:not([type=checkbox])")].filter((i) => i.value === "");', connect)) {
      await fill(field, 'walk-key-1');
    }
    await person.click(await waitFor('the dialog\'s "Connect"', ENABLED_BUTTON, 'Connect', connect));
    const stepUp = await waitFor('"Confirm it\'s you"', DIALOG, "Confirm it's you");
    const card = await find('return arguments[0].querySelector(".card");', stepUp);
    await app.run('document.activeElement?.blur();');

    const visible = await shotOf(card!);
    const whole = decodePng(await app.screenshot());
    // Everything beneath the step-up dialog out of sight: what still differs showed through.
    await app.run('for (const e of document.querySelectorAll(".shell > *:not(.modal-bg.top), .modal-bg:not(.top)")) e.style.visibility = "hidden";');
    const hidden = await shotOf(card!);
    const bare = decodePng(await app.screenshot());
    await app.run('for (const e of document.querySelectorAll(".shell > *, .modal-bg")) e.style.visibility = "";');

    expect(differingShare(visible, hidden), 'share of the card\'s pixels that show what is beneath').toBeLessThan(0.002);
    expect(largestDifference(whole, bare), 'how strongly the page shows through the scrim').toBeLessThanOrEqual(SCRIM_SHOW_THROUGH);
    note('"Confirm it\'s you" over "Connect …"', 'the dialog; its card hides the dialog beneath, the scrim leaves the page faint');

    await person.click(await waitFor('the step-up\'s "Cancel"', BUTTON, 'Cancel', stepUp));
    await app.until('the step-up dialog to close', async () => (await find(DIALOG, "Confirm it's you")) === null);
    await person.click(await waitFor('the connect dialog\'s "Cancel"', BUTTON, 'Cancel', connect));
    await expectNoPageErrors();
  });

  it('Settings: a daily loss limit typed as "2.5" is saved and read back as "2.5"', async () => {
    await visit('Settings', 'the stored limits', ENABLED_BUTTON, 'Save limits');
    const limit = await waitFor('the daily loss limit', BY_LABEL, 'Stop new buys after daily loss (%)');
    await replaceText(limit, '2.5');
    await person.click(await waitFor('"Save limits"', ENABLED_BUTTON, 'Save limits'));
    // Saving limits asks for the password first.
    const stepUp = await waitFor('"Confirm it\'s you"', DIALOG, "Confirm it's you");
    await fill((await find(BY_LABEL, 'Password', stepUp))!, password);
    await person.click(await waitFor('"Confirm"', ENABLED_BUTTON, 'Confirm', stepUp));
    await waitFor('"Risk limits saved."', WITH_TEXT, 'main [role="alert"]', 'Risk limits saved.');
    await openPage('Home');
    await visit('Settings', 'the stored limits again', ENABLED_BUTTON, 'Save limits');
    const again = await waitFor('the daily loss limit', BY_LABEL, 'Stop new buys after daily loss (%)');
    expect(await valuesOf(again)).toEqual(['2.5']);
    note('Settings, the daily loss limit', 'the stored limits; typed "2.5", saved with the password, went Home and back: read back "2.5"');
    await expectNoPageErrors();
  });

  it('signs out', async () => {
    await person.click(await waitFor('"Sign out"', BUTTON, 'Sign out', await find(SIDE_BAR)));
    await waitFor('the sign-in screen', WITH_TEXT, 'h1, h2', 'Welcome back');
    await expectNoPageErrors();
    console.log(`What the walk saw:\n  ${seen.join('\n  ')}`);
  });
});

/** The part of the web view an element covers, as drawn now. */
async function shotOf(element: ElementRef): Promise<Picture> {
  const whole = decodePng(await app.screenshot());
  const [x, y, w, h] = await app.run<number[]>('const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round);', element);
  const rgb = new Uint8Array(w! * h! * 3);
  for (let row = 0; row < h!; row++) rgb.set(whole.rgb.subarray(((y! + row) * whole.width + x!) * 3, ((y! + row) * whole.width + x! + w!) * 3), row * w! * 3);
  return { width: w!, height: h!, rgb };
}

function differingShare(a: Picture, b: Picture): number {
  expect([a.width, a.height]).toEqual([b.width, b.height]);
  let differ = 0;
  for (let i = 0; i < a.rgb.length; i += 3) {
    if (Math.abs(a.rgb[i]! - b.rgb[i]!) + Math.abs(a.rgb[i + 1]! - b.rgb[i + 1]!) + Math.abs(a.rgb[i + 2]! - b.rgb[i + 2]!) > 6) differ++;
  }
  return differ / (a.width * a.height);
}

function largestDifference(a: Picture, b: Picture): number {
  expect([a.width, a.height]).toEqual([b.width, b.height]);
  let most = 0;
  for (let i = 0; i < a.rgb.length; i++) most = Math.max(most, Math.abs(a.rgb[i]! - b.rgb[i]!));
  return most;
}

/** The screen once it has stopped changing: the window draws on the processor and may lag a little. */
async function settledScreen(): Promise<Picture> {
  let last = await person.screen();
  return app.until('the screen to settle', async () => {
    const now = await person.screen();
    const still = differingShare(last, now) < 0.0005;
    last = now;
    return still ? now : null;
  });
}

/** Opens the list's pop-up with the pointer, reads how bright it is on screen, and closes it. */
async function popUpBrightness(list: ElementRef): Promise<number> {
  await app.run("arguments[0].scrollIntoView({ block: 'center' });", list);
  await person.pointAway();
  const before = await settledScreen();
  const shown = await person.shownWindows();
  await person.click(list);
  // The pop-up is a window of its own: only its pixels count, whatever the page beneath does meanwhile.
  const popUpWindow = await app.until('the pop-up to open', async () => [...(await person.shownWindows())].find((id) => !shown.has(id)));
  const box = await person.windowBox(popUpWindow);
  const [after, popUp] = await app.until('the pop-up to be drawn', async () => {
    const now = await person.screen();
    // Its edge is a see-through shadow: what it draws is what differs from the page before it opened.
    const drawn: number[] = [];
    for (let y = Math.max(box.top, 0); y <= Math.min(box.bottom, now.height - 1); y++) {
      for (let x = Math.max(box.left, 0); x <= Math.min(box.right, now.width - 1); x++) {
        const i = (y * now.width + x) * 3;
        if (colourDistance(now, before, i) > 30) drawn.push(i);
      }
    }
    return drawn.length > 3000 ? ([now, drawn] as const) : null;
  });
  let sum = 0;
  for (const i of popUp) sum += (0.2126 * after.rgb[i]! + 0.7152 * after.rgb[i + 1]! + 0.0722 * after.rgb[i + 2]!) / 255;
  // The pop-up takes the keys only once it is fully up: a key that came too early is pressed again.
  await person.press('Escape');
  await app.until('the pop-up to close', async () => {
    if (!(await person.shownWindows()).has(popUpWindow)) return true;
    await person.press('Escape');
    return false;
  });
  return sum / popUp.length;
}

function colourDistance(a: Picture, b: Picture, i: number): number {
  return Math.abs(a.rgb[i]! - b.rgb[i]!) + Math.abs(a.rgb[i + 1]! - b.rgb[i + 1]!) + Math.abs(a.rgb[i + 2]! - b.rgb[i + 2]!);
}

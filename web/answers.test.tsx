// Every page that reads the service, drawing every answer its records allow: from each answer's
// schema, a full answer, the least one, one per optional part left out, per nullable part set to
// null, per flag turned over and per branch of a union. Each is drawn by its page, as the person
// reaches it, with no "cannot read" sentence, no "undefined", "NaN" or "[object Object]" and no
// error. A page of the navigation without a row here fails, and so does a page that asks the
// service for anything its row does not list.
//
// Component harness rather than the browser: about two thousand drawings have to fit the build's
// time, each on a service scripted per call, and the pages' own code is what is under test.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import * as v from 'valibot';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import * as records from '../contract';
import { AppShell } from './core/AppShell';
import { NAV_GROUPS, OPERATOR_GROUP, type PageKey } from './core/navigation';
import { PageView, type PageContext } from './core/pages';
import { EmailLinkScreen } from './identity/EmailLinkScreen';
import { signInOnWire, TEST_SESSION } from './testing/signedIn';
import { sample, variants } from './testing/variants';
import { json, stubFetch, wireAnsweredBy, type RecordedWire, type WireCall } from './testing/wire';

// jsdom cannot draw on canvas; pages with charts get the recording stand-in of the library.
vi.mock('lightweight-charts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('lightweight-charts')>();
  const fake = await import('./core/charts/fakeChartLibrary');
  return { ...actual, createChart: fake.createChart };
});

type Screen = PageKey | 'sign-in' | 'email-link';

interface Route {
  schema: v.GenericSchema;
  /** The answers varied from; the full answer of the schema when none is given. */
  bases?: unknown[];
}

interface Row {
  /** The screen as the frame mounts it; signed-out screens start a fresh page (their module state included). */
  mount: () => ReactElement | Promise<ReactElement>;
  signedOut?: boolean;
  /** "METHOD /path" with ":name" for one path segment, the query left aside: the answers the screen reads. */
  reads: Record<string, Route>;
  /** Calls whose answers are not read, or not varied here, with the answer each gets. */
  acts?: Record<string, unknown>;
  /** What the person does to bring the rest of the answers on screen; the screen is checked after each step. */
  steps?: ((wire: RecordedWire) => Promise<void> | void)[];
}

const full = (schema: v.GenericSchema) => sample(schema, 'full');

/** A map of the given keys, each to the full answer of its value's schema. */
function keyed(keys: readonly string[], schema: v.GenericSchema): Record<string, unknown> {
  return Object.fromEntries(keys.map((key) => [key, full(schema)]));
}

const OPERATOR: records.Me = { ...(full(records.Me) as records.Me), is_admin: true, mfa_enabled: false };
const CONTEXT: PageContext = { me: OPERATOR, go: () => {}, open: () => {}, symbol: 'AAPL', setSymbol: () => {}, reload: () => {} };
const page = (key: PageKey) => () => <PageView pageKey={key} ctx={CONTEXT} />;

const INDEXES = ['SPY', 'QQQ', 'DIA', 'IWM'];

// ---- what the person does --------------------------------------------------------------------

function click(element: Element | null): void {
  if (element) fireEvent.click(element);
}
const button = (name: string | RegExp) => screen.queryAllByRole('button', { name })[0] ?? null;
const tab = (name: string | RegExp) => screen.queryAllByRole('tab', { name })[0] ?? null;

function type(label: string, text: string): void {
  const field = screen.queryAllByLabelText(label)[0];
  if (field) fireEvent.input(field, { target: { value: text } });
}

/** Submits the form of a button as a click on it would; the form's own checks are not the subject. */
function submit(name: string | RegExp): void {
  const form = button(name)?.closest('form');
  if (form) fireEvent.submit(form);
}

const LAB_RUNS: [string, string][] = [
  ['Backtest', 'POST /api/v1/quant/backtest'],
  ['Walk-forward (out of sample)', 'POST /api/v1/quant/walk-forward'],
  ['Compare strategies', 'POST /api/v1/quant/compare'],
  ['Monte Carlo', 'POST /api/v1/quant/monte-carlo'],
  ['Correlation', 'GET /api/v1/quant/correlation'],
];

// ---- the screens -------------------------------------------------------------------------------

const ROWS: Record<Screen, Row> = {
  // Home is the frame's first page: the frame's own answers are drawn around it.
  dashboard: {
    mount: () => <AppShell />,
    // The session the frame resumes is the test's own (the sign-in screen varies the session record).
    acts: { 'POST /api/v1/auth/refresh': TEST_SESSION },
    reads: {
      'GET /api/v1/me': { schema: records.Me },
      'GET /api/v1/market/indices': { schema: records.IndexQuotes, bases: [keyed(INDEXES, records.IndexQuote)] },
      'GET /api/v1/market/calendar': { schema: records.MarketCalendar },
      'GET /api/v1/quant/engine': { schema: records.EngineStatus },
      'GET /api/v1/quant/performance': { schema: records.PerformanceReport },
      'GET /api/v1/brokerages': { schema: records.BrokerConnections },
      'GET /api/v1/portfolio/connections/:id': { schema: records.ConnectionPortfolio },
      'GET /api/v1/watchlists': { schema: records.Watchlists },
      'GET /api/v1/quant/analyze/:symbol': { schema: records.StockAnalysis },
      'GET /api/v1/approvals': { schema: records.TradeApprovals },
    },
  },
  sim: {
    mount: page('sim'),
    reads: {
      'GET /api/v1/approvals': { schema: records.TradeApprovals },
      'POST /api/v1/approvals/:id/approve': { schema: records.ApprovalResult },
      'GET /api/v1/strategies/kinds': { schema: records.StrategyKindList },
      'GET /api/v1/strategies': { schema: records.Strategies },
      'GET /api/v1/trading/execution-quality': { schema: records.ExecutionQuality },
      'GET /api/v1/brokerages': { schema: records.BrokerConnections },
      'GET /api/v1/strategies/:id/readiness': { schema: records.ReadinessReport },
      'POST /api/v1/strategies/run-once': { schema: records.RunOnceResult },
      'GET /api/v1/quant/decisions': { schema: records.DecisionLog },
    },
    steps: [
      () => click(button('Live readiness')),
      () => click(button('Evaluate active strategies now')),
      () => click(button('Approve')),
      () => click(tab('Decision log')),
      () => click(document.querySelector('tr.click')),
    ],
  },
  quant: {
    mount: page('quant'),
    reads: { 'GET /api/v1/quant/analyze/:symbol': { schema: records.StockAnalysis } },
  },
  portfolio: {
    mount: page('portfolio'),
    reads: {
      'GET /api/v1/quant/portfolio': { schema: records.PracticePortfolio },
      'GET /api/v1/quant/portfolio-risk': { schema: records.PortfolioRisk },
      'GET /api/v1/wallet': { schema: records.Wallet },
    },
    steps: [() => click(tab(/^Closed positions/))],
  },
  performance: {
    mount: page('performance'),
    reads: {
      'GET /api/v1/quant/performance': { schema: records.PerformanceReport },
      'GET /api/v1/research/track-record': { schema: records.TrackRecord },
    },
  },
  lab: {
    mount: page('lab'),
    reads: {
      'GET /api/v1/quant/strategies': { schema: records.StrategyCatalogue },
      'POST /api/v1/quant/backtest': { schema: records.BacktestResult },
      'POST /api/v1/quant/walk-forward': { schema: records.WalkForwardResult },
      'POST /api/v1/quant/compare': { schema: records.StrategyComparison },
      'POST /api/v1/quant/monte-carlo': { schema: records.MonteCarloResult },
      'GET /api/v1/quant/correlation': { schema: records.CorrelationResult },
    },
    steps: LAB_RUNS.flatMap(([name]) => [() => click(tab(name)), () => submit('Run')]),
  },
  intel: {
    mount: page('intel'),
    reads: {
      'GET /api/v1/intel/:ticker': { schema: records.StockIntel },
      'GET /api/v1/newsfeed/signal/:ticker': { schema: records.NewsSignal },
      'GET /api/v1/newsfeed/world': { schema: records.WorldNews },
      'GET /api/v1/newsfeed': { schema: records.NewsFeed },
    },
    steps: [
      () => type('Ticker', 'nvda'),
      () => submit('Collect intelligence'),
      () => click(tab('Headlines and world markets')),
      () => click(button('Market wire')),
      () => click(button('My watchlists')),
    ],
  },
  watchlists: {
    mount: page('watchlists'),
    reads: {
      'GET /api/v1/watchlists': { schema: records.Watchlists },
      'GET /api/v1/market/quotes': { schema: records.Quotes, bases: [keyed(['AAPL', 'MSFT'], records.Quote)] },
      'POST /api/v1/watchlists': { schema: records.Watchlist },
    },
    steps: [
      () => type('Watchlist name', 'Tech'),
      () => type('Symbols', 'aapl msft'),
      () => submit('Create'),
    ],
  },
  market: {
    mount: page('market'),
    reads: {
      'GET /api/v1/market/indices': { schema: records.IndexQuotes, bases: [keyed(INDEXES, records.IndexQuote)] },
      'GET /api/v1/market/calendar': { schema: records.MarketCalendar },
      'GET /api/v1/market/history/:symbol': { schema: records.PriceHistory },
      'GET /api/v1/screener/presets': { schema: records.ScreenerPresets, bases: [{ momentum: 'Strongest six-month movers' }] },
      'GET /api/v1/screener': { schema: records.ScreenerAnswer },
    },
  },
  brokers: {
    mount: page('brokers'),
    reads: {
      'GET /api/v1/brokerages': { schema: records.BrokerConnections },
      'GET /api/v1/brokerages/catalog': { schema: records.BrokerCatalog },
    },
  },
  settings: {
    mount: page('settings'),
    reads: {
      'GET /api/v1/risk': { schema: records.RiskLimits },
      'GET /api/v1/telegram': { schema: records.TelegramStatus },
      'POST /api/v1/telegram/link': { schema: records.TelegramLink },
      'GET /api/v1/devices': { schema: records.Devices },
      'GET /api/v1/security/posture': { schema: records.SecurityPosture },
      'GET /api/v1/security/ip-allowlist': { schema: records.IpAllowList },
      'POST /api/v1/auth/mfa/enroll': { schema: records.MfaEnrollAnswer },
    },
    steps: [
      () => click(tab('Telegram approvals')),
      () => click(button(/^Connect (Telegram|another chat)$/)),
      () => click(tab('Security')),
      () => click(button('Set up authenticator app')),
    ],
  },
  simlab: {
    mount: page('simlab'),
    reads: {
      'POST /api/v1/sim/run': { schema: records.SimRun },
      'POST /api/v1/sim/chart': { schema: records.SimChart },
    },
    steps: [() => click(document.querySelector('tr.click'))],
  },
  admin: {
    mount: page('admin'),
    reads: {
      'GET /api/v1/admin/overview': { schema: records.AdminOverview },
      'GET /api/v1/admin/setup': { schema: records.SetupChecklist },
      'GET /api/v1/admin/intel/sources': { schema: records.IntelSourcesStatus },
      'GET /api/v1/admin/news/status': { schema: records.NewsSourcesStatus, bases: [full(records.NewsSourcesStatus), { x: { configured: false, hint: null } }] },
    },
  },
  'sign-in': {
    signedOut: true,
    // The Google settings are asked for once per page: each drawing starts a fresh page.
    mount: async () => {
      vi.resetModules();
      const { SignInScreen } = await import('./identity/SignInScreen');
      return <SignInScreen onDone={() => {}} />;
    },
    reads: {
      'GET /api/v1/auth/google/config': { schema: records.GoogleSignInConfig },
      'GET /api/v1/dev/outbox': { schema: records.DevOutbox },
      'POST /api/v1/auth/login': { schema: records.Session },
    },
    acts: { 'POST /api/v1/auth/register': {}, 'POST /api/v1/auth/verify-email': {} },
    steps: [
      () => click(button('New here? Create an account')),
      () => type('Email', 'ana@example.com'),
      () => type('Password', 'correct horse battery'),
      () => click(screen.queryByRole('checkbox')),
      () => submit('Create account'),
      () => click(button('Dev only: verify this email now')),
      () => click(button('Have an account? Sign in')),
      () => submit('Sign in'),
    ],
  },
  'email-link': {
    signedOut: true,
    mount: () => <EmailLinkScreen route="verify" token="t0ken" done={() => {}} />,
    reads: { 'POST /api/v1/auth/verify-email': { schema: records.DetailAnswer } },
  },
};

// ---- drawing ---------------------------------------------------------------------------------

/** A route's pattern matches a call with the same method and path, ":name" standing for one segment. */
function matches(route: string, call: WireCall): boolean {
  const [method, pattern = ''] = route.split(' ');
  if (method !== call.method) return false;
  const want = pattern.split('/');
  const got = call.path.split('?')[0]!.split('/');
  return want.length === got.length && want.every((part, i) => part.startsWith(':') || part === got[i]);
}

const routeOf = (row: Row, call: WireCall) => [...Object.keys(row.reads), ...Object.keys(row.acts ?? {})].find((route) => matches(route, call));

/** Lets every answer due arrive and be drawn: until the page asks for nothing more. */
async function settle(wire: RecordedWire): Promise<void> {
  let seen = -1;
  for (let round = 0; round < 40 && seen !== wire.calls.length; round += 1) {
    seen = wire.calls.length;
    for (let turn = 0; turn < 3; turn += 1) await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  }
}

/** What a person must never see: the unreadable-answer sentence and the words of a broken drawing. */
const BROKEN = /[Cc]annot read|undefined|NaN|\[object Object\]|\bnull\b/;

interface Drawing {
  /** Every call made, by its route; a call outside the row by its own method and path. */
  routes: string[];
  problems: string[];
}

/**
 * Draws the screen on a service answering `answers` by route, walks its steps and checks it after
 * each. With `until`, the walk ends once that route's answer has been drawn and checked.
 */
async function draw(row: Row, answers: Record<string, unknown>, until?: string): Promise<Drawing> {
  const problems: string[] = [];
  const errors = vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => problems.push(`console error: ${args.map(String).join(' ')}`));
  const onError = (event: ErrorEvent) => problems.push(`page error: ${event.message}`);
  window.addEventListener('error', onError);
  const answer = (call: WireCall) => {
    const route = routeOf(row, call);
    if (!route) return json(404, { detail: 'Not in the row' });
    return json(200, Object.hasOwn(answers, route) ? answers[route] : row.acts?.[route]);
  };
  let wire: RecordedWire;
  let end = (): void => void vi.unstubAllGlobals();
  if (row.signedOut) wire = stubFetch(wireAnsweredBy(answer));
  else ({ wire, end } = signInOnWire(answer));
  // The first sight of a broken word, in the words around it (in the markup when it is in an attribute).
  const look = (when: string) => {
    if (problems.length > 0) return;
    const text = document.body.textContent ?? '';
    const where = BROKEN.test(text) ? text : document.body.innerHTML;
    const at = where.search(BROKEN);
    if (at >= 0) problems.push(`${when}: ${JSON.stringify(where.slice(Math.max(0, at - 60), at + 40))}`);
  };
  const drawn = () => until !== undefined && wire.calls.some((call) => routeOf(row, call) === until);
  try {
    render(await row.mount());
    await settle(wire);
    look('on arrival');
    for (const [i, step] of (row.steps ?? []).entries()) {
      if (drawn()) break;
      await act(async () => {
        await step(wire);
      });
      await settle(wire);
      look(`after step ${i + 1}`);
    }
  } catch (error) {
    problems.push(`thrown: ${String(error)}`);
  }
  const routes = wire.calls.map((call) => routeOf(row, call) ?? `${call.method} ${call.path}`);
  cleanup();
  end();
  errors.mockRestore();
  window.removeEventListener('error', onError);
  return { routes, problems };
}

const baseOf = (route: Route) => route.bases?.[0] ?? full(route.schema);

/** The answers of a route that differ once read: two answers read alike are drawn alike. */
function distinctVariants(route: Route): { name: string; answer: unknown }[] {
  const seen = new Set<string>();
  return (route.bases ?? [full(route.schema)]).flatMap((base, b) =>
    variants(route.schema, base).flatMap((variant) => {
      const read = v.safeParse(route.schema, variant.answer);
      const key = read.success ? JSON.stringify(read.output, (_k, x: unknown) => (Number.isNaN(x) ? 'NaN' : x === undefined ? 'undefined' : x)) : `unread ${variant.name}`;
      if (seen.has(key)) return [];
      seen.add(key);
      return [{ name: b === 0 ? variant.name : `base ${b + 1}: ${variant.name}`, answer: variant.answer }];
    }),
  );
}

// ---- the tests -------------------------------------------------------------------------------

/** The longest route draws some two hundred answers; a shared two-core machine needs the room. */
const DRAWINGS_TIMEOUT_MS = 240_000;

const OPERATOR_KEYS = OPERATOR_GROUP.items.map((item) => item.key);
const SCREENS = [...[...NAV_GROUPS, OPERATOR_GROUP].flatMap((group) => group.items.map((item) => item.key)), 'sign-in', 'email-link'];

describe('the generated answers', () => {
  it('have a row for every page of the navigation, the operator pages and the signed-out screens', () => {
    expect(Object.keys(ROWS).sort()).toEqual([...SCREENS].sort());
    expect(OPERATOR_KEYS.every((key) => key in ROWS)).toBe(true);
  });

  it('include the answers the pages once refused: a correlation of only a note, news sources without a token or hint', () => {
    const names = (route: Route) => distinctVariants(route).map((variant) => variant.answer);
    expect(names(ROWS.lab.reads['GET /api/v1/quant/correlation']!)).toContainEqual({ note: expect.any(String) });
    expect(names(ROWS.admin.reads['GET /api/v1/admin/news/status']!)).toContainEqual({ x: { configured: false, hint: null } });
  });
});

describe.each(Object.keys(ROWS) as Screen[])('the %s screen', (screenName) => {
  const row = ROWS[screenName];
  const bases = () => Object.fromEntries(Object.entries(row.reads).map(([route, spec]) => [route, baseOf(spec)]));

  beforeAll(() => {
    vi.spyOn(window, 'confirm').mockReturnValue(false);
  });
  afterAll(() => {
    vi.restoreAllMocks();
  });

  it('reads every answer of its row, and nothing outside it', async () => {
    const drawing = await draw(row, bases());
    expect(drawing.problems.join('\n')).toBe('');
    const listed = [...Object.keys(row.reads), ...Object.keys(row.acts ?? {})];
    expect(drawing.routes.filter((route) => !listed.includes(route))).toEqual([]);
    expect(Object.keys(row.reads).filter((route) => !drawing.routes.includes(route))).toEqual([]);
  });

  it.each(Object.keys(row.reads))('draws every answer of %s', async (route) => {
    const problems: string[] = [];
    for (const variant of distinctVariants(row.reads[route]!)) {
      const drawing = await draw(row, { ...bases(), [route]: variant.answer }, route);
      problems.push(...drawing.problems.map((problem) => `${variant.name}: ${problem}`));
    }
    expect(problems.join('\n')).toBe('');
  }, DRAWINGS_TIMEOUT_MS);
});

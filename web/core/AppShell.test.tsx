import { StrictMode, useState } from 'react';
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { signedInMe } from '../testing/records';
import { fakeService, json, stubFetch, type RecordedWire, type RouteHandler } from '../testing/wire';
import { login } from './api';
import type { PageContext } from './pages';
import type { PageKey } from './navigation';
import type { IndexQuotes, MarketCalendar, Me } from '../../contract';

// The signed-out screens and the dialog have their own tests; here they are
// reduced to what the frame hands them.
vi.mock('../identity/SignInScreen', () => ({
  SignInScreen: ({ onDone }: { onDone: () => void }) => (
    <button type="button" onClick={() => void login('ann@example.com', 'long enough pw').then(onDone)}>
      Stub sign in
    </button>
  ),
}));
vi.mock('../identity/EmailLinkScreen', () => ({
  EmailLinkScreen: ({ route, token, done }: { route: string; token: string; done: () => void }) => (
    <div>
      <p>
        Email link {route} {token}
      </p>
      <button type="button" onClick={done}>
        Back to sign in
      </button>
    </div>
  ),
}));
vi.mock('../identity/StepUpDialog', () => ({
  StepUpDialog: ({ googleOnly }: { googleOnly?: boolean }) => <div data-testid="step-up">{String(googleOnly)}</div>,
}));
// A probe in place of the real pages: shows what the frame gives and keeps a
// little state of its own, so a fresh mount can be told from a kept one.
vi.mock('./pages', () => ({
  PageView: ({ pageKey, ctx }: { pageKey: PageKey; ctx: PageContext }) => {
    const [clicks, setClicks] = useState(0);
    return (
      <section aria-label="page">
        <p>
          Page {pageKey} with symbol {ctx.symbol}
        </p>
        <button type="button" onClick={() => setClicks(clicks + 1)}>
          Clicked {clicks}
        </button>
        <button type="button" onClick={() => ctx.open('MSFT')}>
          Open MSFT
        </button>
        <button type="button" onClick={ctx.reload}>
          Reload me
        </button>
      </section>
    );
  },
}));

const { AppShell } = await import('./AppShell');

const SESSION = { access_token: 'at', refresh_token: 'rt', device_id: 'dev' };
const ANN = signedInMe({ email: 'ann@example.com' });
const QUOTES: IndexQuotes = {
  SPY: { price: 512.3456, change_pct: 0.531 },
  QQQ: { price: 440.1, change_pct: -1.2 },
  DIA: { price: 390, change_pct: 0 },
  IWM: { price: 201.5, change_pct: 0.2 },
};
const CLOSED: MarketCalendar = {
  open_now: false,
  trading_day: false,
  holiday: null,
  close: '16:00',
  early_close: false,
  next_trading_day: '2026-03-02',
  upcoming_holidays: [],
};

let me: Me | null;
let routes: Record<string, RouteHandler>;
let wire: RecordedWire;

beforeEach(() => {
  me = ANN;
  routes = {
    'POST /api/v1/auth/refresh': () => json(200, SESSION),
    'POST /api/v1/auth/login': () => json(200, SESSION),
    'POST /api/v1/auth/logout': () => json(204),
    'GET /api/v1/me': () => (me ? json(200, me) : json(401, { detail: 'Not authenticated' })),
    'GET /api/v1/market/indices': () => json(200, QUOTES),
    'GET /api/v1/market/calendar': () => json(200, CLOSED),
  };
  wire = stubFetch(fakeService(routes));
});

afterEach(() => {
  vi.unstubAllGlobals();
  window.location.hash = '';
  delete document.documentElement.dataset.theme;
});

function start() {
  return render(
    <StrictMode>
      <AppShell />
    </StrictMode>,
  );
}

/** Starts with a stored refresh token, as after a reload, and waits for the frame. */
async function startSignedIn() {
  sessionStorage.setItem('quil_rt', 'rt-stored');
  start();
  await screen.findByRole('navigation', { name: 'Main' });
}

const nav = () => screen.getByRole('navigation', { name: 'Main' });

describe('start-up', () => {
  it('shows "Loading..." and then sign-in without asking the service when nothing is stored', async () => {
    start();
    expect(screen.getByText('Loading...')).toHaveClass('center', 'muted');
    await screen.findByRole('button', { name: 'Stub sign in' });
    expect(wire.calls).toEqual([]);
  });

  it('resumes a stored session with one refresh and shows Home without a title', async () => {
    await startSignedIn();
    expect(wire.road().filter((r) => r.endsWith('/auth/refresh'))).toHaveLength(1);
    expect(screen.getByText('Page dashboard with symbol AAPL')).toBeInTheDocument();
    expect(screen.queryByRole('heading', { level: 1 })).toBeNull();
    expect(within(nav()).getByRole('button', { name: 'Home' })).toHaveAttribute('aria-current', 'page');
    expect(screen.getByText('ann@example.com')).toBeInTheDocument();
    expect(screen.getByTestId('step-up')).toHaveTextContent('false');
  });

  it.each([
    { name: 'a refused refresh', change: () => (routes['POST /api/v1/auth/refresh'] = () => json(401, {})), keepsToken: false },
    { name: 'an unreachable service', change: () => (routes['POST /api/v1/auth/refresh'] = () => new TypeError('offline')), keepsToken: true },
    { name: 'a user record that cannot be loaded', change: () => (me = null), keepsToken: true },
    { name: 'a user record without an e-mail', change: () => (routes['GET /api/v1/me'] = () => json(200, { ok: 1 })), keepsToken: true },
  ])('$name leads to sign-in without a message', async ({ change, keepsToken }) => {
    change();
    sessionStorage.setItem('quil_rt', 'rt-stored');
    start();
    await screen.findByRole('button', { name: 'Stub sign in' });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(sessionStorage.getItem('quil_rt') !== null).toBe(keepsToken);
  });

  it('a hash route shows the e-mail link screen while nobody is signed in', async () => {
    window.location.hash = '#/verify?token=abc_1-2';
    start();
    expect(await screen.findByText('Email link verify abc_1-2')).toBeInTheDocument();
    expect(within(screen.getByRole('main')).getByText('Email link verify abc_1-2')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Back to sign in' }));
    expect(within(screen.getByRole('main')).getByRole('button', { name: 'Stub sign in' })).toBeInTheDocument();
  });
});

describe('navigation', () => {
  it.each([
    { is_admin: true, operator: true },
    { is_admin: false, operator: false },
    { is_admin: undefined, operator: false },
  ])('is_admin $is_admin: operator group shown=$operator', async ({ is_admin, operator }) => {
    me = { ...ANN, is_admin: is_admin as boolean };
    await startSignedIn();
    const labels = within(nav()).getAllByRole('button').map((b) => b.textContent);
    const base = ['Home', 'My bot', 'Check a stock', 'Holdings', 'Results', 'Test a strategy', 'News', 'My stocks', 'Market', 'Brokers', 'Settings'];
    expect(labels).toEqual(operator ? [...base, 'Sim Lab', 'Admin'] : base);
    expect(within(nav()).queryByText('Operator') !== null).toBe(operator);
    expect(within(nav()).getByText('More')).toHaveClass('navlabel');
  });

  it.each([
    { button: 'Settings', title: 'Settings', sub: 'Limits, security and account.' },
    { button: 'Check a stock', title: 'Check a stock', sub: "Type a ticker and see the bot's checklist for it." },
    { button: 'Admin', title: 'Admin', sub: null },
  ])('$button shows its title and subtitle', async ({ button, title, sub }) => {
    me = { ...ANN, is_admin: true };
    await startSignedIn();
    await userEvent.click(within(nav()).getByRole('button', { name: button }));
    const header = screen.getByRole('heading', { level: 1 }).parentElement as HTMLElement;
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent(title);
    if (sub) expect(within(header).getByText(sub)).toHaveClass('sub');
    else expect(header.querySelector('.sub')).toBeNull();
    expect(within(nav()).getByRole('button', { name: button })).toHaveClass('nav', 'active');
  });

  it('a page is mounted afresh each time it is shown', async () => {
    await startSignedIn();
    await userEvent.click(screen.getByRole('button', { name: 'Clicked 0' }));
    expect(screen.getByRole('button', { name: 'Clicked 1' })).toBeInTheDocument();
    await userEvent.click(within(nav()).getByRole('button', { name: 'News' }));
    await userEvent.click(within(nav()).getByRole('button', { name: 'Home' }));
    expect(screen.getByRole('button', { name: 'Clicked 0' })).toBeInTheDocument();
  });

  it('open makes the symbol current and shows Check a stock', async () => {
    await startSignedIn();
    await userEvent.click(screen.getByRole('button', { name: 'Open MSFT' }));
    expect(screen.getByText('Page quant with symbol MSFT')).toBeInTheDocument();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Check a stock');
  });

  it('an operator page kept across a sign-in by a non-operator has no title', async () => {
    me = { ...ANN, is_admin: true };
    await startSignedIn();
    await userEvent.click(within(nav()).getByRole('button', { name: 'Admin' }));
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    me = ANN;
    await userEvent.click(screen.getByRole('button', { name: 'Stub sign in' }));
    await screen.findByRole('navigation', { name: 'Main' });
    expect(within(nav()).queryByRole('button', { name: 'Admin' })).toBeNull();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent(/^$/);
  });
});

describe('signing out and in again', () => {
  it('sends the sign-out notice and shows sign-in; the page and symbol of before come back', async () => {
    await startSignedIn();
    await userEvent.click(screen.getByRole('button', { name: 'Open MSFT' }));
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(screen.getByRole('button', { name: 'Stub sign in' })).toBeInTheDocument();
    expect(wire.road()).toContain('POST /api/v1/auth/logout');
    expect(sessionStorage.getItem('quil_rt')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Stub sign in' }));
    expect(await screen.findByText('Page quant with symbol MSFT')).toBeInTheDocument();
  });

  it('a hash route that arrives while signed in is ignored, then honoured after sign-out', async () => {
    await startSignedIn();
    act(() => {
      window.location.hash = '#/reset?token=t1';
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    expect(screen.queryByText(/Email link/)).toBeNull();
    expect(nav()).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(screen.getByText('Email link reset t1')).toBeInTheDocument();
  });

  it('a failed reload of the user record shows the signed-out screens', async () => {
    await startSignedIn();
    me = null;
    await userEvent.click(screen.getByRole('button', { name: 'Reload me' }));
    expect(await screen.findByRole('button', { name: 'Stub sign in' })).toBeInTheDocument();
  });
});

describe('top bar', () => {
  it('shows nothing in the strip before the first answer', async () => {
    routes['GET /api/v1/market/indices'] = () => new Promise<Response>(() => undefined);
    await startSignedIn();
    expect(screen.queryByLabelText('Market indexes')).toBeNull();
  });

  it('leaves out quotes with an error, without a price or missing, and colours a zero change as up', async () => {
    routes['GET /api/v1/market/indices'] = () =>
      json(200, { SPY: { price: 512.345, change_pct: 0.531 }, QQQ: { error: 'no data', price: 1 }, DIA: { price: 390, change_pct: 0 }, IWM: { change_pct: 1 } });
    await startSignedIn();
    const strip = await screen.findByLabelText('Market indexes');
    const entries = Array.from(strip.children).map((e) => e.textContent);
    expect(entries).toEqual(['SPYS&P 500$512.35+0.53%', 'DIADow$390.00+0.00%']);
    expect(within(strip).getByText('+0.00%')).toHaveClass('up');
  });

  it.each([
    { change: -1.2, text: '-1.20%', cls: 'down' },
    { change: undefined, text: '+0.00%', cls: 'up' },
    { change: -0.001, text: '-0.00%', cls: 'down' },
  ])('a change of $change shows $text in $cls', async ({ change, text, cls }) => {
    routes['GET /api/v1/market/indices'] = () => json(200, { SPY: { price: 1, change_pct: change } });
    await startSignedIn();
    const strip = await screen.findByLabelText('Market indexes');
    expect(within(strip).getByText(text)).toHaveClass(cls);
  });

  it.each([
    { calendar: CLOSED, text: 'US market CLOSED · next session 2026-03-02', bold: 'CLOSED', cls: 'closed' },
    { calendar: { ...CLOSED, open_now: true, trading_day: true }, text: 'US market OPEN until 16:00', bold: 'OPEN until 16:00', cls: 'open' },
  ])('the market clock reads "$text"', async ({ calendar, text, bold, cls }) => {
    routes['GET /api/v1/market/calendar'] = () => json(200, calendar);
    await startSignedIn();
    const clock = await screen.findByText(bold);
    expect(clock).toHaveClass(cls);
    expect(clock.parentElement).toHaveTextContent(new RegExp(`^${text}$`));
  });

  it.each([
    { paper_mode: undefined, text: 'Practice only', live: false },
    { paper_mode: null, text: 'Practice only', live: false },
    { paper_mode: true, text: 'Practice only', live: false },
    { paper_mode: false, text: 'Real money on', live: true },
  ])('paper_mode $paper_mode shows "$text"', async ({ paper_mode, text, live }) => {
    me = { ...ANN, paper_mode };
    await startSignedIn();
    const badge = screen.getByText(text);
    expect(badge.classList.contains('live')).toBe(live);
    expect(badge).toHaveAttribute('title', expect.stringMatching(live ? /^Strategies connected/ : /^Real-money trading is switched off/));
  });

  it('the theme button switches the theme and remembers it', async () => {
    document.documentElement.dataset.theme = 'dark';
    await startSignedIn();
    const button = screen.getByRole('button', { name: 'Switch colour theme' });
    expect(button).toHaveTextContent('Switch to light');
    await userEvent.click(button);
    expect(document.documentElement.dataset.theme).toBe('light');
    expect(localStorage.getItem('quil_theme')).toBe('light');
    expect(button).toHaveTextContent('Back to Midnight Abyss');
    await userEvent.click(button);
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(localStorage.getItem('quil_theme')).toBe('dark');
  });
});

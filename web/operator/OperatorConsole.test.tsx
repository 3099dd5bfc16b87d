import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AdminOverview, IntelSourcesStatus, NewsSourcesStatus, SetupChecklist } from '../../contract';
import { login } from '../core/api';
import { StepUpDialog } from '../identity/StepUpDialog';
import { deferred, fakeService, json, stubFetch, type RecordedWire, type RouteHandler } from '../testing/wire';
import { adminOverview } from '../testing/records';
import { OperatorConsole, OVERVIEW_POLL_MS } from './OperatorConsole';

const OVERVIEW = '/api/v1/admin/overview';

const overviewOf = adminOverview;

const halted = (on: boolean) => overviewOf({ trading: { ...overviewOf().trading, global_halt: on } });

const CHECKLIST: SetupChecklist = {
  done: 1,
  total: 2,
  items: [
    { id: 'mail', title: 'Email alerts', done: true, where: '.env' },
    { id: 'tg', title: 'Telegram approvals', done: false, where: '.env: TELEGRAM_BOT_TOKEN' },
  ],
};
const INTEL: IntelSourcesStatus = {
  configured: { google_news: true, x: false },
  health: {
    google_news: { ok: 5, failed: 1, last_error: 'HTTP 503', last_ok: '2026-03-04T15:00:07Z' },
    yahoo_finance: { ok: 0, failed: 0, last_error: null, last_ok: null },
  },
  notes: { x: 'X is a paid product on its side.' },
};
const NEWS: NewsSourcesStatus = { x: { configured: false, hint: '' } };

let current: AdminOverview;
let routes: Record<string, RouteHandler>;
let wire: RecordedWire;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  current = overviewOf();
  routes = {
    'POST /api/v1/auth/login': () => json(200, { access_token: 'at', refresh_token: 'rt', device_id: 'dev' }),
    [`GET ${OVERVIEW}`]: () => json(200, current),
    'GET /api/v1/admin/setup': () => json(200, CHECKLIST),
    'GET /api/v1/admin/intel/sources': () => json(200, INTEL),
    'GET /api/v1/admin/news/status': () => json(200, NEWS),
  };
  wire = stubFetch(fakeService(routes));
  await login('olga@example.com', 'a password');
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const overviewCalls = () => wire.road().filter((step) => step === `GET ${OVERVIEW}`).length;
const poll = () => act(async () => void vi.advanceTimersByTime(OVERVIEW_POLL_MS));
const haltCard = () => screen.getByRole('region', { name: 'Global trading halt' });
/** The element whose whole text is exactly this, blanks included. */
const line = (text: string) => screen.getByText((_content, element) => element?.tagName === 'DIV' && element.textContent === text);

async function showConsole(): Promise<void> {
  render(<OperatorConsole />);
  await screen.findByRole('heading', { name: /^Global trading halt/ });
}

describe('health overview', () => {
  it.each([
    { alerts: [], green: 1, warnings: [] },
    { alerts: ['Disk nearly full', 'Mail queue is slow'], green: 0, warnings: ['Disk nearly full', 'Mail queue is slow'] },
  ])('alerts $alerts show $green green box and one warning box each', async ({ alerts, green, warnings }) => {
    current = overviewOf({ alerts });
    await showConsole();
    expect(screen.queryAllByText('All systems normal.')).toHaveLength(green);
    if (green) expect(screen.getByText('All systems normal.')).toHaveClass('alert', 'ok');
    expect(document.querySelectorAll('.alert.warn')).toHaveLength(warnings.length);
    for (const text of warnings) expect(screen.getByText(text)).toHaveClass('alert', 'warn');
  });

  it('shows workers, providers, mail and security counts with their colours', async () => {
    current = overviewOf({
      database: { ok: false, latency_ms: 0, dialect: 'sqlite' },
      workers: {
        engine: { status: 'ok', age_s: 12.6 },
        reconciler: { status: 'never_run', age_s: null },
        mailer: { status: 'stalled', age_s: 300 },
      },
      providers: {
        calls: {
          prices: { status: 'ok', ok: 5, fail: 0, avg_ms: 120.5 },
          broker: { status: 'unknown', ok: 0, fail: 0, avg_ms: 0 },
          news: { status: 'down', ok: 1, fail: 2 },
        },
      },
      email: { ...overviewOf().email, queue_health: 'backlog' },
      security_24h: { 'auth.login_failed': 3, 'risk.kill_switch_on': 0 },
    });
    await showConsole();

    expect(screen.getByText('DOWN')).toHaveClass('down');
    expect(line('engine: ok (13s ago)')).toBeInTheDocument();
    expect(line('reconciler: never_run')).toBeInTheDocument();
    expect(line('mailer: stalled (300s ago)')).toBeInTheDocument();
    expect(line('Users/workspaces: 4 · active strategies: 2 · open orders: 1')).toBeInTheDocument();
    expect(line('prices: ok 5 ok / 0 failed · 120.5 ms')).toBeInTheDocument();
    expect(line('broker: unknown 0 ok / 0 failed')).toBeInTheDocument();
    expect(line('news: down 1 ok / 2 failed')).toBeInTheDocument();
    expect(line('Provider: smtp · queue: backlog')).toBeInTheDocument();
    expect(screen.getByText('backlog')).toHaveClass('down');
    expect(line('Queued 0 · sent total 12 · sent 24h 3 · failed 0')).toBeInTheDocument();
    expect(line('Delivered/bounced: n/a. Opens/clicks: 7.')).toHaveClass('fine');
    expect(line('login failed: 3').querySelector('b')).toHaveClass('down');
    expect(line('kill switch on: 0').querySelector('b')).toHaveClass('muted');

    const colours = Object.fromEntries(['ok', 'never_run', 'stalled', 'unknown', 'down'].map((word) => [word, screen.getAllByText(word, { selector: 'b' })[0]?.className]));
    expect(colours).toEqual({ ok: 'up', never_run: 'muted', stalled: 'down', unknown: 'muted', down: 'down' });
  });

  it('says when nothing has happened yet, and lists events cut to the second with or without an address', async () => {
    await showConsole();
    expect(screen.getByText('No calls yet.')).toHaveClass('muted');
    expect(screen.getByText('None.')).toHaveClass('muted');
    expect(screen.getByText('Database:', { exact: false }).querySelector('b')).toHaveTextContent('ok (3 ms, sqlite)');

    current = overviewOf({
      recent_security_events: [
        { ts: '2026-03-04T15:00:07.123456+00:00', action: 'auth.login', ip: '10.0.0.9' },
        { ts: '2026-03-04T14:59:00Z', action: 'admin.trading_halt', ip: null },
      ],
    });
    await poll();
    expect(line('2026-03-04 15:00:07 · auth.login 10.0.0.9')).toHaveClass('muted');
    expect(line('2026-03-04 14:59:00 · admin.trading_halt ')).toHaveClass('muted');
  });

  it('shows each protection layer as on or off', async () => {
    await showConsole();
    const chips = screen.getAllByText(/^(Origin lock|Visitor IP|Access \(Zero Trust\)|Turnstile):/);
    expect(chips.map((chip) => [chip.textContent, chip.className])).toEqual([
      ['Origin lock: on', 'chip ok'],
      ['Visitor IP: off', 'chip warnc'],
      ['Access (Zero Trust): off', 'chip warnc'],
      ['Turnstile: on', 'chip ok'],
    ]);
  });

  it('an answer without its alerts shows a message, not "All systems normal."', async () => {
    routes[`GET ${OVERVIEW}`] = () => json(200, { ...overviewOf(), alerts: undefined });
    render(<OperatorConsole />);
    expect(await screen.findByRole('alert')).toHaveTextContent('The service sent an answer this app cannot read.');
  });
});

describe('global trading halt', () => {
  it('halting sends one request however often it is pressed, then shows the halt from a fresh overview', async () => {
    await showConsole();
    const sent = deferred<Response>();
    routes['POST /api/v1/admin/trading/halt'] = () => sent.promise;
    const button = screen.getByRole('button', { name: 'HALT trading' });
    await userEvent.click(button);
    expect(button).toBeDisabled();
    await userEvent.click(button);

    current = halted(true);
    await act(async () => sent.resolve(json(204)));
    await screen.findByRole('heading', { name: 'Global trading halt: ON' });
    expect(wire.road().filter((step) => step === 'POST /api/v1/admin/trading/halt')).toHaveLength(1);
    expect(haltCard()).toHaveClass('card', 'danger');
    expect(within(haltCard()).getAllByRole('button').map((b) => b.textContent)).toEqual(['Resume']);
    expect(overviewCalls()).toBe(2);
  });

  it('a cancelled confirmation on Resume says "Cancelled" and the halt stays on', async () => {
    current = halted(true);
    routes['POST /api/v1/admin/trading/resume'] = () => json(403, { detail: { error: 'step_up_required' } });
    render(
      <>
        <StepUpDialog />
        <OperatorConsole />
      </>,
    );
    await userEvent.click(await screen.findByRole('button', { name: 'Resume' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Cancel' }));

    expect(await screen.findByRole('alert')).toHaveTextContent(/^Cancelled$/);
    expect(screen.getByRole('heading', { name: 'Global trading halt: ON' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Resume' })).toBeEnabled();
  });

  it('a poll sent before a halt and answered after it does not bring the old state back', async () => {
    await showConsole();
    const late = deferred<Response>();
    routes[`GET ${OVERVIEW}`] = () => late.promise;
    await poll();
    routes[`GET ${OVERVIEW}`] = () => json(200, halted(true));
    routes['POST /api/v1/admin/trading/halt'] = () => json(204);
    await userEvent.click(screen.getByRole('button', { name: 'HALT trading' }));
    await screen.findByRole('heading', { name: 'Global trading halt: ON' });

    await act(async () => late.resolve(json(200, halted(false))));
    expect(screen.getByRole('heading', { name: 'Global trading halt: ON' })).toBeInTheDocument();
  });
});

describe('polling', () => {
  it('fetches every 15 seconds but never while a fetch is still under way', async () => {
    await showConsole();
    expect(overviewCalls()).toBe(1);
    const slow = deferred<Response>();
    routes[`GET ${OVERVIEW}`] = () => slow.promise;
    await poll();
    await poll();
    await poll();
    expect(overviewCalls()).toBe(2);

    await act(async () => slow.resolve(json(200, overviewOf({ alerts: ['Late answer'] }))));
    expect(screen.getByText('Late answer')).toBeInTheDocument();
    routes[`GET ${OVERVIEW}`] = () => json(200, current);
    await poll();
    expect(overviewCalls()).toBe(3);
  });

  it('a failed first load shows the error, and the console replaces it once a poll succeeds', async () => {
    routes[`GET ${OVERVIEW}`] = () => json(503, { detail: 'Service warming up' });
    render(<OperatorConsole />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Service warming up');
    expect(screen.queryByRole('heading', { name: /Global trading halt/ })).toBeNull();
    expect(wire.road().some((step) => step.includes('/admin/setup'))).toBe(false);

    routes[`GET ${OVERVIEW}`] = () => json(200, current);
    await poll();
    await screen.findByRole('heading', { name: 'Global trading halt: off' });
    expect(screen.queryByText('Service warming up')).toBeNull();
    await screen.findByRole('heading', { name: 'News sources for the bot' });
  });

  it('a failed poll keeps the last overview; a failed halt stays on screen through later polls', async () => {
    current = overviewOf({ alerts: ['First'] });
    await showConsole();
    routes[`GET ${OVERVIEW}`] = () => new TypeError('Failed to fetch');
    await poll();
    expect(screen.getByText('First')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();

    routes[`GET ${OVERVIEW}`] = () => json(200, current);
    routes['POST /api/v1/admin/trading/halt'] = () => json(500, { detail: 'Engine unreachable' });
    await userEvent.click(screen.getByRole('button', { name: 'HALT trading' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Engine unreachable');
    await poll();
    expect(screen.getByRole('alert')).toHaveTextContent('Engine unreachable');
    expect(screen.getByRole('button', { name: 'HALT trading' })).toBeEnabled();
  });
});

describe('setup, intelligence and news panels', () => {
  const panelLoads = () => wire.road().filter((step) => /admin\/(setup|intel|news)/.test(step));

  it('load once, in order, after the first overview, and do not poll', async () => {
    await showConsole();
    await screen.findByRole('heading', { name: 'Setup checklist (1/2)' });
    await screen.findByRole('heading', { name: 'Intelligence sources' });
    expect(wire.road().indexOf(`GET ${OVERVIEW}`)).toBeLessThan(wire.road().indexOf('GET /api/v1/admin/setup'));
    expect(panelLoads()).toEqual(['GET /api/v1/admin/setup', 'GET /api/v1/admin/intel/sources', 'GET /api/v1/admin/news/status']);
    await poll();
    expect(panelLoads()).toHaveLength(3);
  });

  it('show the checklist with its guide link and the sources with their health', async () => {
    await showConsole();
    const link = await screen.findByRole('link', { name: 'Open the setup guide' });
    expect(link).toHaveAttribute('href', '/setup.html');
    expect(link).toHaveAttribute('target', '_blank');
    expect(link).toHaveAttribute('rel', 'noopener');
    const item = (title: string) => screen.getByText(title).closest('.pitem');
    expect(item('Email alerts')).toHaveClass('ok');
    expect(item('Email alerts')).toHaveTextContent('✓Email alertsDone');
    expect(item('Telegram approvals')).toHaveClass('warn');
    expect(item('Telegram approvals')).toHaveTextContent('!Telegram approvalsWhere: .env: TELEGRAM_BOT_TOKEN');
    expect(item('Telegram approvals')?.querySelector('.pic2')).toHaveAttribute('aria-hidden', 'true');

    await screen.findByRole('heading', { name: 'Intelligence sources' });
    expect(screen.getByText('google news: on')).toHaveClass('chip', 'ok');
    expect(screen.getByText('x: off')).toHaveClass('chip', 'warnc');
    const lastOk = new Date('2026-03-04T15:00:07Z').toLocaleTimeString();
    expect(line(`google news: 5 ok, 1 failed (last error HTTP 503), last success ${lastOk}`)).toHaveClass('muted');
    expect(line('yahoo finance: 0 ok, 0 failed')).toHaveClass('muted');
    expect(screen.getByText('X is a paid product on its side.')).toHaveClass('fine');
  });

  it('a checklist or source list that cannot be loaded is left out without a message', async () => {
    routes['GET /api/v1/admin/setup'] = () => json(500, { detail: 'no checklist' });
    routes['GET /api/v1/admin/intel/sources'] = () => json(200, { health: {} });
    await showConsole();
    await screen.findByRole('heading', { name: 'News sources for the bot' });
    await waitFor(() => expect(panelLoads()).toHaveLength(3));
    expect(screen.queryByRole('heading', { name: /Setup checklist/ })).toBeNull();
    expect(screen.queryByRole('heading', { name: 'Intelligence sources' })).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('coming back to the page loads everything afresh with an empty token field', async () => {
    const first = render(<OperatorConsole />);
    await userEvent.type(await screen.findByLabelText('X bearer token'), 'x'.repeat(25));
    first.unmount();
    const loadsBefore = wire.calls.length;

    render(<OperatorConsole />);
    expect(await screen.findByLabelText<HTMLInputElement>('X bearer token')).toHaveValue('');
    await waitFor(() => expect(wire.road().slice(loadsBefore)).toHaveLength(4));
    expect(wire.road().slice(loadsBefore)[0]).toBe(`GET ${OVERVIEW}`);
  });
});

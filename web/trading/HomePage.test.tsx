import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BrokerConnection, ConnectionPortfolio, CoreLayer, EngineStatus, StockAnalysis, Watchlist } from '../../contract';
import { charts, freshChartsEachTest } from '../core/charts/fakeChartLibrary';
import { coreReasoning, performanceReport, signedInMe, stockAnalysis } from '../testing/records';
import { signedInService } from '../testing/signedIn';
import { deferred, json, type Deferred, type RouteHandler } from '../testing/wire';
import { chosenAccount, firstName, greeting, signalSummary, watchedSymbols } from './home';
import { HomePage } from './HomePage';

vi.mock('lightweight-charts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('lightweight-charts')>();
  const fake = await import('../core/charts/fakeChartLibrary');
  return { ...actual, createChart: fake.createChart };
});

freshChartsEachTest();

afterEach(() => {
  vi.useRealTimers();
});

const layer = (name: string, passed: boolean): CoreLayer => ({ layer: name, passed, detail: `${name} detail` });
const lists = (...symbolLists: string[][]): Watchlist[] => symbolLists.map((symbols, i) => ({ id: i + 1, name: `List ${i + 1}`, symbols }));

function connection(changes: Partial<BrokerConnection> = {}): BrokerConnection {
  return {
    id: 'brk-2',
    label: 'Alpaca practice',
    provider: 'alpaca_paper',
    status: 'active',
    real_money: false,
    can_trade: true,
    trade_enabled: true,
    trading_pending: false,
    trading_active_from: null,
    hint: '…WXYZ',
    max_order_value: 5000,
    daily_notional_cap: 25000,
    ...changes,
  };
}

const PRACTICE = connection({ id: 'brk-1', label: 'Practice account', provider: 'paper' });

function portfolio(changes: Partial<ConnectionPortfolio> = {}): ConnectionPortfolio {
  return {
    account: { equity: 104_250.4, day_pnl: -312.6, cash: 40_000 },
    positions: [
      { symbol: 'AAPL', qty: 10 },
      { symbol: 'KO', qty: 3 },
    ],
    ...changes,
  };
}

function engine(changes: Partial<EngineStatus> = {}): EngineStatus {
  return { active_strategies: [], providers: { quotes: { status: 'ok' } }, global_halt: false, ...changes };
}

const running = (n: number): EngineStatus['active_strategies'] => Array.from({ length: n }, (_, i) => ({ id: i, name: `S${i}`, kind: 'trend_ema' }));

interface Script {
  engine?: RouteHandler;
  performance?: RouteHandler;
  brokers?: RouteHandler;
  portfolios?: Record<string, RouteHandler>;
  watchlists?: RouteHandler;
  /** By symbol as it appears in the path; anything else is answered 404. */
  analyses?: Record<string, RouteHandler>;
}

function showHome(script: Script = {}, email = 'ana@example.com') {
  const go = vi.fn();
  const open = vi.fn();
  const routes: Record<string, RouteHandler> = {
    'GET /api/v1/quant/engine': script.engine ?? (() => json(200, engine())),
    'GET /api/v1/quant/performance': script.performance ?? (() => json(200, performanceReport())),
    'GET /api/v1/brokerages': script.brokers ?? (() => json(200, [PRACTICE])),
    'GET /api/v1/watchlists': script.watchlists ?? (() => json(200, [])),
    'GET /api/v1/approvals': () => json(200, []),
  };
  for (const [id, handler] of Object.entries(script.portfolios ?? {})) routes[`GET /api/v1/portfolio/connections/${id}`] = handler;
  for (const [symbol, handler] of Object.entries(script.analyses ?? {})) routes[`GET /api/v1/quant/analyze/${symbol}`] = handler;
  const wire = signedInService(routes);
  const view = render(<HomePage me={signedInMe({ email })} go={go} open={open} />);
  const analysed = () => wire.calls.filter((c) => c.path.startsWith('/api/v1/quant/analyze/')).map((c) => c.path.slice('/api/v1/quant/analyze/'.length));
  return { ...view, go, open, wire, analysed };
}

const lead = () => document.querySelector('.lead') as HTMLElement;
const signalRows = () => [...document.querySelectorAll<HTMLElement>('.sig')];
const rowTexts = () => signalRows().map((row) => [row.querySelector('b')?.textContent, row.querySelector('.v')?.textContent]);

describe('the greeting', () => {
  it.each([
    [11, 59, 'Good morning'],
    [12, 0, 'Good afternoon'],
    [17, 59, 'Good afternoon'],
    [18, 0, 'Good evening'],
  ])('at %i:%i local time says %s', async (hour, minute, words) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 4, hour, minute));
    showHome({}, 'trader_42.desk@example.com');
    expect(screen.getByRole('heading', { level: 2, name: `${words}, Trader.` })).toBeInTheDocument();
    expect(greeting(hour)).toBe(words);
  });

  it.each([
    ['trader_42.desk@example.com', 'Trader'],
    ['mary-jane@example.com', 'Mary'],
    ['li.wei@example.com', 'Li'],
    ['jOHN@example.com', 'JOHN'],
    ['.hidden@example.com', ''],
  ])('the first name of %s is "%s"', (email, name) => {
    expect(firstName(email)).toBe(name);
  });

  it('an address that begins with a full stop leaves the name out', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 4, 9, 0));
    showHome({}, '.x@example.com');
    expect(screen.getByRole('heading', { level: 2, name: /^Good morning/ }).textContent).toBe('Good morning, .');
  });
});

describe('loading', () => {
  it('asks for the engine, the record, the brokers and the watchlists at once, in that order', async () => {
    const held = [deferred<Response>(), deferred<Response>(), deferred<Response>(), deferred<Response>()];
    const { wire } = showHome({
      engine: () => held[0]!.promise,
      performance: () => held[1]!.promise,
      brokers: () => held[2]!.promise,
      watchlists: () => held[3]!.promise,
    });
    const own = () => wire.road().filter((r) => r !== 'GET /api/v1/approvals');
    await waitFor(() => expect(own()).toEqual(['GET /api/v1/quant/engine', 'GET /api/v1/quant/performance', 'GET /api/v1/brokerages', 'GET /api/v1/watchlists']));
    for (const answer of held) answer.resolve(json(500, {}));
  });
});

describe('the status sentence', () => {
  it.each<[string, RouteHandler]>([
    ['fails', () => json(500, {})],
    ['answers with an empty body', () => new Response('', { status: 200 })],
    ['answers without its strategies', () => json(200, { providers: {}, global_halt: false })],
  ])('says the bot is being checked until the engine answers, and stays so when it %s', async (_, answer) => {
    const { wire } = showHome({ engine: answer });
    expect(lead()).toHaveTextContent('Checking on the bot...');
    await waitFor(() => expect(wire.road()).toContain('GET /api/v1/quant/engine'));
    await screen.findByText('Connect your broker');
    expect(lead()).toHaveTextContent('Checking on the bot...');
  });

  it.each<[string, EngineStatus, ConnectionPortfolio | null, string]>([
    ['idle', engine(), portfolio(), 'The bot is idle. Turn on a strategy to put it to work.'],
    ['one strategy, one stock', engine({ active_strategies: running(1) }), portfolio({ positions: [{ symbol: 'KO', qty: 1 }] }), 'The bot is running 1 strategy and holding 1 stock.'],
    ['two strategies, two stocks', engine({ active_strategies: running(2) }), portfolio(), 'The bot is running 2 strategies and holding 2 stocks.'],
    ['running without an account', engine({ active_strategies: running(1) }), null, 'The bot is running 1 strategy and holding nothing right now.'],
    ['running with an empty account', engine({ active_strategies: running(3) }), portfolio({ positions: [] }), 'The bot is running 3 strategies and holding nothing right now.'],
    [
      'a feed in trouble while idle',
      engine({ providers: { quotes: { status: 'ok' }, news: { status: 'degraded' } } }),
      null,
      'The bot is idle. Turn on a strategy to put it to work. One of the data feeds is having trouble, so some numbers may be late.',
    ],
    [
      'a feed in trouble while running',
      engine({ active_strategies: running(1), providers: { bars: { status: 'error' } } }),
      portfolio(),
      'The bot is running 1 strategy and holding 2 stocks. One of the data feeds is having trouble, so some numbers may be late.',
    ],
    ['feeds that are ok or unknown', engine({ providers: { a: { status: 'ok' }, b: { status: 'unknown' } } }), null, 'The bot is idle. Turn on a strategy to put it to work.'],
  ])('%s', async (_case, status, account, sentence) => {
    showHome({
      engine: () => json(200, status),
      brokers: () => json(200, [connection()]),
      portfolios: { 'brk-2': () => (account ? json(200, account) : json(502, { detail: 'Broker unreachable' })) },
    });
    await waitFor(() => expect(lead()).toHaveTextContent(sentence, { normalizeWhitespace: true }));
    if (account) await screen.findByText('Today');
    expect(lead().textContent?.replace(/\s+/g, ' ')).toBe(sentence);
  });

  it('"Turn on a strategy" leads to My bot', async () => {
    const { go } = showHome();
    await userEvent.click(await screen.findByRole('button', { name: 'Turn on a strategy' }));
    expect(go).toHaveBeenCalledWith('sim');
  });
});

describe('the broker tiles', () => {
  it.each<[string, BrokerConnection[], string | null]>([
    ['the first real-money account over a practice one', [connection(), connection({ id: 'brk-3', label: 'Tradier', real_money: true })], 'brk-3'],
    ['the first account when none holds real money', [connection(), connection({ id: 'brk-3' })], 'brk-2'],
    ['never a view-only account', [connection({ real_money: true, can_trade: false })], null],
    ['never the service practice account', [PRACTICE], null],
    ['never an inactive connection', [connection({ status: 'revoked', real_money: true }), connection({ id: 'brk-3' })], 'brk-3'],
  ])('chooses %s', (_case, list, id) => {
    expect(chosenAccount(list)?.id ?? null).toBe(id);
  });

  it('shows the chosen account with its balance, today and cash, and what it holds', async () => {
    const { wire } = showHome({
      brokers: () => json(200, [PRACTICE, connection(), connection({ id: 'brk-3', label: 'Tradier', real_money: true })]),
      portfolios: { 'brk-3': () => json(200, portfolio()) },
    });
    const equity = await screen.findByText('Tradier (real money)');
    expect(equity.nextElementSibling).toHaveTextContent(/^\$104,250$/);
    const today = screen.getByText('Today').nextElementSibling;
    expect(today).toHaveTextContent(/^-\$313$/);
    expect(today).toHaveClass('down');
    expect(screen.getByText('Cash ready to use').nextElementSibling).toHaveTextContent(/^\$40,000$/);
    expect(screen.getByText('Holding AAPL (10), KO (3)')).toBeInTheDocument();
    expect(screen.queryByText('Connect your broker')).not.toBeInTheDocument();
    expect(wire.road().filter((r) => r.includes('/portfolio/'))).toEqual(['GET /api/v1/portfolio/connections/brk-3']);
  });

  it('a practice account reads "(practice)" and an account without positions has no holding line', async () => {
    showHome({ brokers: () => json(200, [connection()]), portfolios: { 'brk-2': () => json(200, portfolio({ positions: [] })) } });
    expect(await screen.findByText('Alpaca practice (practice)')).toBeInTheDocument();
    expect(screen.queryByText(/^Holding/)).not.toBeInTheDocument();
  });

  it.each<[string, Script]>([
    ['only the service practice account', { brokers: () => json(200, [PRACTICE]) }],
    ['a failed broker list', { brokers: () => json(500, {}) }],
    ['a failed portfolio', { brokers: () => json(200, [connection()]), portfolios: { 'brk-2': () => json(502, { detail: 'Broker unreachable' }) } }],
    ['a portfolio without its positions', { brokers: () => json(200, [connection()]), portfolios: { 'brk-2': () => json(200, { account: {} }) } }],
  ])('%s shows the connect card', async (_case, script) => {
    const { go, wire } = showHome(script);
    await waitFor(() => expect(wire.road()).toContain('GET /api/v1/brokerages'));
    await userEvent.click(await screen.findByRole('button', { name: 'Connect a broker' }));
    expect(go).toHaveBeenCalledWith('brokers');
    expect(screen.queryByText('Today')).not.toBeInTheDocument();
  });
});

describe('the watched symbols', () => {
  it.each<[string, Watchlist[], string[]]>([
    ['in list order, each once, at most six', lists(['A', 'B'], ['B', 'C', 'D', 'E', 'F', 'G']), ['A', 'B', 'C', 'D', 'E', 'F']],
    ['the defaults when the lists hold nothing', lists([], []), ['AAPL', 'MSFT', 'NVDA', 'JPM']],
    ['the defaults when there is no list', [], ['AAPL', 'MSFT', 'NVDA', 'JPM']],
  ])('are %s', (_case, watchlists, symbols) => {
    expect(watchedSymbols(watchlists)).toEqual(symbols);
  });

  it('a failed watchlist load shows no rows and asks for no analysis', async () => {
    const { wire, analysed } = showHome({ watchlists: () => json(500, {}) });
    await waitFor(() => expect(wire.road()).toContain('GET /api/v1/watchlists'));
    await screen.findByText('Connect your broker');
    expect(signalRows()).toEqual([]);
    expect(analysed()).toEqual([]);
    expect(screen.getByText(/Each dot is one math check/)).toBeInTheDocument();
  });

  it('analyses one symbol at a time, goes on after a failure, and shows every outcome', async () => {
    const answers: Record<string, Deferred<Response>> = { A: deferred(), B: deferred(), C: deferred() };
    const { analysed } = showHome({
      watchlists: () => json(200, lists(['A', 'B', 'C'])),
      analyses: { A: () => answers.A!.promise, B: () => answers.B!.promise, C: () => answers.C!.promise },
    });
    await waitFor(() => expect(rowTexts()).toEqual([['A', 'Thinking...'], ['B', 'Thinking...'], ['C', 'Thinking...']]));
    expect(analysed()).toEqual(['A']);

    answers.A!.resolve(json(500, { detail: 'Internal server error' }));
    await waitFor(() => expect(analysed()).toEqual(['A', 'B']));
    expect(rowTexts()[0]).toEqual(['A', 'No data']);

    answers.B!.resolve(json(200, { ok: false, note: '<b>No price data</b> for "B".' } satisfies StockAnalysis));
    await waitFor(() => expect(analysed()).toEqual(['A', 'B', 'C']));
    answers.C!.resolve(json(200, stockAnalysis({ core: coreReasoning({ entry: true }) })));
    await waitFor(() => expect(rowTexts()[2]).toEqual(['C', 'Buy signal: every check passed']));
    expect(rowTexts()[1]).toEqual(['B', '<b>No price data</b> for "B".']);
    expect(signalRows()[1]!.querySelector('b b')).toBeNull();
    expect(signalRows()[2]!.querySelector('.v')).toHaveClass('up');
  });

  it('an analysis answer that is not a record reads "No data" and the next symbol is still asked', async () => {
    const { analysed } = showHome({
      watchlists: () => json(200, lists(['A', 'B'])),
      analyses: { A: () => json(200, null), B: () => json(200, stockAnalysis({ core: undefined })) },
    });
    await waitFor(() => expect(rowTexts()).toEqual([['A', 'No data'], ['B', 'Not enough history to judge']]));
    expect(analysed()).toEqual(['A', 'B']);
  });

  it('stops asking once the page has gone', async () => {
    const first = deferred<Response>();
    const { analysed, unmount } = showHome({
      watchlists: () => json(200, lists(['A', 'B'])),
      analyses: { A: () => first.promise, B: () => json(200, stockAnalysis()) },
    });
    await waitFor(() => expect(analysed()).toEqual(['A']));
    unmount();
    await act(async () => first.resolve(json(200, stockAnalysis())));
    expect(analysed()).toEqual(['A']);
  });

  it('sends each symbol as one encoded path segment and never sends "." or ".."', async () => {
    const { analysed } = showHome({
      watchlists: () => json(200, lists(['..', 'A/B?x=1', '.'])),
      analyses: { 'A%2FB%3Fx%3D1': () => json(200, stockAnalysis()) },
    });
    await waitFor(() => expect(rowTexts()[1]?.[1]).not.toBe('Thinking...'));
    await waitFor(() => expect(rowTexts()).toEqual([['..', 'No data'], ['A/B?x=1', 'Waiting: 1 of 2 checks pass, still missing: statistics'], ['.', 'No data']]));
    expect(analysed()).toEqual(['A%2FB%3Fx%3D1']);
  });

  it('a row shows one dot per check and opens Check a stock', async () => {
    const { open } = showHome({
      watchlists: () => json(200, lists(['MSFT'])),
      analyses: { MSFT: () => json(200, stockAnalysis()) },
    });
    const pips = await screen.findByRole('img', { name: 'checks passed' });
    const dots = [...pips.querySelectorAll('i')];
    expect(dots.map((d) => [d.className, d.title])).toEqual([
      ['on', 'Trend: close above the 200-day average'],
      ['', 'Statistics: t = 0.40'],
    ]);
    await userEvent.click(screen.getByRole('button', { name: /^MSFT/ }));
    expect(open).toHaveBeenCalledWith('MSFT');
  });

  it('"Change stocks" leads to My stocks', async () => {
    const { go } = showHome();
    await userEvent.click(screen.getByRole('button', { name: 'Change stocks' }));
    expect(go).toHaveBeenCalledWith('watchlists');
  });
});

describe('signalSummary', () => {
  it.each<[string, StockAnalysis, string, string]>([
    ['no core', stockAnalysis({ core: undefined }), 'Not enough history to judge', ''],
    ['entry and exit both set', stockAnalysis({ core: coreReasoning({ entry: true, exit: true }) }), 'Buy signal: every check passed', 'up'],
    ['exit only', stockAnalysis({ core: coreReasoning({ exit: true }) }), 'Stay out: the trend has turned', 'down'],
    [
      'every layer passed without a signal',
      stockAnalysis({ core: coreReasoning({ layers: [layer('Trend', true), layer('Agreement', true)] }) }),
      'Waiting: 2 of 2 checks pass',
      '',
    ],
    [
      'the first failed layer named in lower case',
      stockAnalysis({ core: coreReasoning({ layers: [layer('Trend', true), layer('Factor Score', false), layer('Past Results', false)] }) }),
      'Waiting: 1 of 3 checks pass, still missing: factor score',
      '',
    ],
  ])('%s', (_case, analysis, text, cls) => {
    expect(signalSummary(analysis)).toEqual({ text, cls });
  });
});

describe('the account value chart', () => {
  it('one snapshot shows the placeholder text, not a chart', async () => {
    showHome({ performance: () => json(200, performanceReport({ equity_curve: [{ day: '2026-03-02', equity: 100000 }] })) });
    await screen.findByText('Connect your broker');
    await waitFor(() => expect(screen.getByText('The chart fills in once the bot has run for a couple of days.')).toBeInTheDocument());
    expect(charts).toHaveLength(0);
  });

  it('draws the curve as one area in the order received, and "Details" leads to Results', async () => {
    const { go } = showHome();
    await waitFor(() => expect(charts).toHaveLength(1));
    const [series] = charts[0]!.series;
    expect(series!.kind).toBe('Area');
    expect(series!.data.map((d) => d.value)).toEqual(performanceReport().equity_curve.map((p) => p.equity));
    expect(within(charts[0]!.container.closest('section') as HTMLElement).getByRole('heading')).toHaveTextContent('Account value over time');
    await userEvent.click(screen.getByRole('button', { name: 'Details' }));
    expect(go).toHaveBeenCalledWith('performance');
  });
});

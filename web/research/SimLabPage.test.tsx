import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SimRun } from '../../contract';
import { storeSession } from '../core/api';
import { charts, freshChartsEachTest } from '../core/charts/fakeChartLibrary';
import { simRun, simTrade } from '../testing/labRecords';
import { deferred, fakeService, json, stubFetch, type RecordedWire, type RouteHandler } from '../testing/wire';
import { SimLabPage } from './SimLabPage';
import { newMarketNumber } from './simLab';

vi.mock('lightweight-charts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('lightweight-charts')>();
  const fake = await import('../core/charts/fakeChartLibrary');
  return { ...actual, createChart: fake.createChart };
});

freshChartsEachTest();

const DEFAULTS = {
  strategy: 'morlesk_core',
  seed: 7,
  n_stocks: 12,
  years: 4,
  capital: 3500000,
  risk_pct: 1,
  style: 'take_profits',
  park_idle: true,
  market_filter: false,
};

const rowsOf = (close: number) => [
  { t: '2026-02-02', o: close, h: close + 1, l: close - 1, c: close, v: 10 },
  { t: '2026-02-06', o: close, h: close + 1, l: close - 1, c: close, v: 10 },
];

let wire: RecordedWire;
let answer: () => SimRun;

function serve(over: Record<string, RouteHandler> = {}) {
  wire = stubFetch(
    fakeService({
      'POST /api/v1/sim/run': () => json(200, answer()),
      'POST /api/v1/sim/chart': () => json(200, { rows: rowsOf(50) }),
      ...over,
    }),
  );
}

beforeEach(() => {
  storeSession({ access_token: 'at', refresh_token: 'rt', device_id: 'dev' });
  answer = () => simRun();
  serve();
});

afterEach(() => vi.unstubAllGlobals());

async function show() {
  render(<SimLabPage />);
  await screen.findByRole('heading', { name: 'How the bot did' });
}

const runs = () => wire.calls.filter((c) => c.path === '/api/v1/sim/run');
const chartCalls = () => wire.calls.filter((c) => c.path === '/api/v1/sim/chart');
const tile = (label: string) => screen.getByTitle(label).parentElement!;
const stockRow = (symbol: string) =>
  within(screen.getByRole('region', { name: 'The made-up stocks' })).getByRole('row', { name: new RegExp(`^${symbol} `) });
const idle = () => waitFor(() => expect(screen.getByRole('button', { name: 'Run the bot' })).toBeEnabled());

describe('running the bot', () => {
  it('runs once with the defaults when shown and lays out the figures', async () => {
    await show();
    expect(runs().map((c) => c.body)).toEqual([DEFAULTS]);
    expect(within(tile('Ending value')).getByText('$2,625,000')).toBeInTheDocument();
    expect(tile('Ending value')).toHaveTextContent('started with $3,500,000');
    expect(within(tile('Bot return')).getByText('-25.0%')).toHaveClass('down');
    expect(tile('Bot return')).toHaveTextContent('whole fake market +10.0%');
    expect(tile('Profit factor')).toHaveTextContent('n/amoney won / money lost');
    expect(tile('Worst drop')).toHaveTextContent('-31.0%120 days');
    expect(tile('Sharpe ratio')).toHaveTextContent('1.232022-01-03 to 2026-12-17');
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['The bot lost money.', 'It closed 2 trades.']);
  });

  it('sends the number fields as typed, an emptied one as 0, and leaves bounds to the service', async () => {
    await show();
    await userEvent.clear(screen.getByLabelText('Fake stocks'));
    await userEvent.type(screen.getByLabelText('Fake stocks'), '50');
    await userEvent.clear(screen.getByLabelText('Years'));
    await userEvent.selectOptions(screen.getByLabelText('Risk per trade (% of account)'), '2% (bigger wins, bigger drops)');
    await userEvent.selectOptions(screen.getByLabelText('Selling style'), 'Let winners run (trailing stop)');
    await userEvent.selectOptions(screen.getByLabelText('Idle cash'), 'Sits in cash');
    await userEvent.selectOptions(screen.getByLabelText('Market filter'), 'Only buy while the market is rising');
    await userEvent.click(screen.getByRole('button', { name: 'Run the bot' }));
    await idle();
    expect(runs().at(-1)!.body).toEqual({ ...DEFAULTS, n_stocks: 50, years: 0, risk_pct: 2, style: 'let_run', park_idle: false, market_filter: true });
  });

  it.each([
    [0, 1],
    [0.5, 500000],
    [0.9999999999, 999999],
  ])('a new made-up market with random %s gets number %s, shown in the field and used', async (random, seed) => {
    expect(newMarketNumber(() => random)).toBe(seed);
    vi.spyOn(Math, 'random').mockReturnValue(random);
    await show();
    await userEvent.click(screen.getByRole('button', { name: 'New made-up market' }));
    await idle();
    expect(screen.getByLabelText('Market number')).toHaveValue(seed);
    expect(runs().at(-1)!.body).toMatchObject({ seed });
  });

  it('a failed run says why and keeps the earlier run with no stock chosen', async () => {
    await show();
    await userEvent.click(stockRow('AAA'));
    serve({ 'POST /api/v1/sim/run': () => json(422, { detail: [{ msg: 'n_stocks: must be <= 30' }] }) });
    await userEvent.click(screen.getByRole('button', { name: 'Run the bot' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('n_stocks: must be <= 30');
    expect(screen.getByRole('heading', { name: 'How the bot did' })).toBeInTheDocument();
    expect(stockRow('AAA')).not.toHaveClass('sel');
    expect(screen.queryByText('A fast grower.', { selector: 'h3 span' })).toBeNull();
  });
});

it('a run answered with what cannot be read says so and takes the earlier run off the page', async () => {
  await show();
  serve({ 'POST /api/v1/sim/run': () => json(200, { seed: 7 }) });
  await userEvent.click(screen.getByRole('button', { name: 'Run the bot' }));
  expect(await screen.findByRole('alert')).toHaveTextContent('The service sent an answer this app cannot read.');
  expect(screen.queryByRole('heading', { name: 'How the bot did' })).toBeNull();
});

describe('the stocks and their trades', () => {
  it('marks a stock still held and lists trades newest first with their reasons in words', async () => {
    answer = () =>
      simRun({ trade_count: 4, trades: [simTrade({ reason: 'target' }), simTrade({ reason: 'stop' }), simTrade({ reason: 'time' }), simTrade({ reason: 'margin_call' })] });
    await show();
    expect(within(stockRow('AAA')).getByText('3 (holding)')).toBeInTheDocument();
    expect(within(stockRow('BBB')).getByText('1')).toBeInTheDocument();
    expect(within(stockRow('AAA')).getByText('$1,234')).toHaveClass('up');
    const trades = within(screen.getByRole('region', { name: 'Every trade' })).getAllByRole('row').slice(1);
    expect(trades.map((r) => r.lastElementChild!.textContent)).toEqual(['margin_call', 'time limit', 'stop loss', 'profit target']);
    expect(within(trades[0]!).getAllByRole('cell').map((c) => c.textContent)).toEqual(['AAA', '2026-02-02', '2026-02-06', '12,345', '50.00', '55.50', '$67,898', '+11.0%', 'margin_call']);
  });

  it.each([
    [2, 'Every trade (2)'],
    [300, 'Every trade (300, latest 2 shown)'],
  ])('with %s trades in all the heading reads %s', async (count, heading) => {
    answer = () => simRun({ trade_count: count });
    await show();
    expect(screen.getByRole('heading', { name: heading })).toBeInTheDocument();
  });

  it('charts a chosen stock with its buys and sells marked, from the request of the run on screen', async () => {
    answer = () =>
      simRun({
        trades: [
          simTrade({ entry_t: '2026-03-02', exit_t: '2026-03-09', reason: 'time' }),
          simTrade({ entry_t: '2026-01-05', exit_t: '2026-01-09', reason: 'target' }),
          simTrade({ symbol: 'BBB', entry_t: '2026-01-06', exit_t: '2026-01-07', reason: 'stop' }),
          simTrade({ entry_t: '2026-02-02', exit_t: '2026-02-06', reason: 'stop' }),
          simTrade({ entry_t: '2026-04-01', exit_t: '2026-04-02', reason: 'signal' }),
        ],
      });
    await show();
    // A field changed after the run must not leak into the chart of that run.
    await userEvent.clear(screen.getByLabelText('Fake stocks'));
    await userEvent.type(screen.getByLabelText('Fake stocks'), '20');
    await userEvent.click(stockRow('AAA'));
    await waitFor(() => expect(charts.some((c) => c.series[0]?.kind === 'Candlestick')).toBe(true));
    expect(chartCalls().map((c) => c.body)).toEqual([{ ...DEFAULTS, symbol: 'AAA' }]);
    expect(stockRow('AAA')).toHaveClass('sel');
    const candles = charts.find((c) => c.series[0]?.kind === 'Candlestick')!.series[0]!;
    expect(candles.markers!.map((m) => `${m.time} ${m.text}`)).toEqual([
      '2026-01-05 B',
      '2026-01-09 TP',
      '2026-02-02 B',
      '2026-02-06 SL',
      '2026-03-02 B',
      '2026-03-09 S',
      '2026-04-01 B',
      '2026-04-02 S',
    ]);

    await userEvent.click(stockRow('AAA'));
    expect(chartCalls()).toHaveLength(1);
  });

  it('when charts answer out of order, the stock chosen last is the one drawn', async () => {
    const first = deferred<Response>();
    const second = deferred<Response>();
    const pending = [first, second];
    serve({ 'POST /api/v1/sim/chart': () => pending.shift()!.promise });
    await show();
    await userEvent.click(stockRow('AAA'));
    await userEvent.click(stockRow('BBB'));
    second.resolve(json(200, { rows: rowsOf(20) }));
    await waitFor(() => expect(charts.some((c) => c.series[0]?.kind === 'Candlestick')).toBe(true));
    await act(async () => first.resolve(json(200, { rows: rowsOf(90) })));
    const drawn = charts.filter((c) => c.series[0]?.kind === 'Candlestick' && !c.removed);
    expect(drawn.map((c) => c.series[0]!.data[0]!.close)).toEqual([20]);
    expect(screen.getByRole('heading', { name: /^BBB fake/ })).toBeInTheDocument();
  });

  it('a new run clears the chosen stock, and a chart answer of the old run is dropped', async () => {
    const late = deferred<Response>();
    serve({ 'POST /api/v1/sim/chart': () => late.promise });
    await show();
    await userEvent.click(stockRow('AAA'));
    await userEvent.click(screen.getByRole('button', { name: 'Run the bot' }));
    await idle();
    await act(async () => late.resolve(json(200, { rows: rowsOf(50) })));
    expect(stockRow('AAA')).not.toHaveClass('sel');
    expect(screen.queryByRole('status', { name: 'Loading the chart' })).toBeNull();
    expect(charts.some((c) => c.series[0]?.kind === 'Candlestick')).toBe(false);
  });

  it('a failed chart shows the error and keeps the placeholder', async () => {
    serve({ 'POST /api/v1/sim/chart': () => json(404, { detail: 'No such stock in this market.' }) });
    await show();
    await userEvent.click(stockRow('BBB'));
    expect(await screen.findByRole('alert')).toHaveTextContent('No such stock in this market.');
    expect(screen.getByRole('status', { name: 'Loading the chart' })).toHaveStyle({ height: '360px' });
  });
});

import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storeSession } from '../core/api';
import { charts, freshChartsEachTest } from '../core/charts/fakeChartLibrary';
import { backtestResult, CATALOGUE, comparison, correlationResult, monteCarlo, walkForwardResult } from '../testing/labRecords';
import { deferred, fakeService, json, stubFetch, type RecordedWire, type RouteHandler } from '../testing/wire';
import { StrategyLabPage } from './StrategyLabPage';

vi.mock('lightweight-charts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('lightweight-charts')>();
  const fake = await import('../core/charts/fakeChartLibrary');
  return { ...actual, createChart: fake.createChart };
});

freshChartsEachTest();

let wire: RecordedWire;

function serve(over: Record<string, RouteHandler> = {}) {
  wire = stubFetch(
    fakeService({
      'GET /api/v1/quant/strategies': () => json(200, { strategies: CATALOGUE }),
      'POST /api/v1/quant/backtest': () => json(200, backtestResult()),
      'POST /api/v1/quant/walk-forward': () => json(200, walkForwardResult()),
      'POST /api/v1/quant/compare': () => json(200, comparison()),
      'POST /api/v1/quant/monte-carlo?paths=1000': () => json(200, monteCarlo()),
      ...over,
    }),
  );
}

beforeEach(() => {
  storeSession({ access_token: 'at', refresh_token: 'rt', device_id: 'dev' });
  serve();
});

afterEach(() => vi.unstubAllGlobals());

async function show() {
  render(<StrategyLabPage />);
  await screen.findByRole('option', { name: 'EMA crossover' });
}

const tab = (name: string) => userEvent.click(screen.getByRole('tab', { name }));
const runButton = () => screen.getByRole('button', { name: /^(Run|Running\.\.\.)$/ });
const posts = () => wire.calls.filter((c) => c.method === 'POST');
const lastBody = () => posts().at(-1)?.body as Record<string, unknown>;

async function run() {
  const before = wire.calls.length;
  await userEvent.click(runButton());
  await waitFor(() => expect(wire.calls.length).toBeGreaterThan(before));
  await waitFor(() => expect(runButton()).toHaveTextContent('Run'));
}

describe('the request each tab sends', () => {
  it('sends the form as the service reads it, symbols as typed pieces', async () => {
    await show();
    const symbols = screen.getByLabelText('Symbols');
    await userEvent.clear(symbols);
    await userEvent.type(symbols, ' aapl,,  msft   jpm,');
    await userEvent.selectOptions(screen.getByLabelText('History'), '5 years');
    await run();
    expect(posts().map((c) => c.path)).toEqual(['/api/v1/quant/backtest']);
    expect(lastBody()).toEqual({
      strategy: 'morlesk_core',
      symbols: ['aapl', 'msft', 'jpm'],
      range: '5y_daily',
      initial_capital: 100000,
      cost_bps: 1,
      slippage_bps: 5,
      risk_per_trade_pct: 1,
      params: {},
    });
  });

  it('sends parameters only from backtest and Monte Carlo, leaving blanks out', async () => {
    await show();
    await userEvent.type(screen.getByLabelText(/RSI entry level/), '30');
    await run();
    expect(lastBody().params).toEqual({ rsi_entry: 30 });
    for (const [name, path, params] of [
      ['Walk-forward (out of sample)', '/api/v1/quant/walk-forward', {}],
      ['Compare strategies', '/api/v1/quant/compare', {}],
      ['Monte Carlo', '/api/v1/quant/monte-carlo?paths=1000', { rsi_entry: 30 }],
    ] as const) {
      await tab(name);
      await run();
      expect(posts().at(-1)!.path).toBe(path);
      expect(lastBody().params).toEqual(params);
    }
    expect(posts().filter((c) => 'strategies' in (c.body as object)).map((c) => c.path)).toEqual(['/api/v1/quant/compare']);
  });

  it('choosing another strategy clears the typed parameters', async () => {
    await show();
    await userEvent.type(screen.getByLabelText(/Trend length/), '120');
    await userEvent.selectOptions(screen.getByLabelText('Strategy'), 'EMA crossover');
    expect(screen.queryByLabelText(/Trend length/)).toBeNull();
    expect(screen.getByLabelText(/fast/)).toHaveAttribute('placeholder', '20');
    await userEvent.selectOptions(screen.getByLabelText('Strategy'), 'Morlesk Core');
    expect(screen.getByLabelText(/Trend length/)).toHaveValue(null);
    await run();
    expect(lastBody()).toMatchObject({ strategy: 'morlesk_core', params: {} });
  });

  it('compare needs two ticked strategies and sends them in the order ticked', async () => {
    await show();
    await tab('Compare strategies');
    const box = (name: string) => within(screen.getByRole('group', { name: 'Strategies to compare' })).getByLabelText(name);
    await userEvent.click(box('Morlesk Core'));
    await userEvent.click(box('EMA crossover'));
    expect(runButton()).toBeDisabled();
    await userEvent.click(box('Morlesk Core'));
    expect(runButton()).toBeEnabled();
    await userEvent.click(box('RSI mean reversion'));
    await run();
    expect(lastBody().strategies).toEqual(['donchian_breakout', 'morlesk_core', 'rsi_reversion']);
    expect(lastBody().params).toEqual({});
  });

  it('correlation travels as one comma-joined query value with the history', async () => {
    serve({ 'GET /api/v1/quant/correlation?symbols=aapl%2Cmsft&range=2y': () => json(200, correlationResult()) });
    await show();
    await tab('Correlation');
    expect(screen.queryByLabelText('Strategy')).toBeNull();
    expect(screen.queryByLabelText('Starting capital ($)')).toBeNull();
    expect(screen.queryByText('Entry')).toBeNull();
    await userEvent.clear(screen.getByLabelText('Symbols'));
    await userEvent.type(screen.getByLabelText('Symbols'), 'aapl  msft');
    await userEvent.selectOptions(screen.getByLabelText('History'), '2 years');
    await run();
    expect(await screen.findByRole('heading', { name: 'Correlation of daily returns' })).toBeInTheDocument();
  });

  it.each(['Starting capital ($)', 'Fees per side (bps)', 'Slippage per side (bps)', 'Risk per trade (% of equity)'])(
    'an emptied %s is refused by the form, never sent as 0',
    async (label) => {
      await show();
      await userEvent.clear(screen.getByLabelText(label));
      await userEvent.click(runButton());
      expect(screen.getByLabelText(label)).toBeInvalid();
      expect(posts()).toEqual([]);
    },
  );

  it('a capital that is not whole is refused by the form', async () => {
    await show();
    await userEvent.clear(screen.getByLabelText('Starting capital ($)'));
    await userEvent.type(screen.getByLabelText('Starting capital ($)'), '1500.5');
    await userEvent.click(runButton());
    expect(posts()).toEqual([]);
  });
});

describe('results', () => {
  it('a reply is stored for the tab current at Run, and each tab shows its own again without a request', async () => {
    const late = deferred<Response>();
    serve({ 'POST /api/v1/quant/backtest': () => late.promise });
    await show();
    await userEvent.click(runButton());
    expect(screen.getByText('Downloading history and simulating. Long ranges take a little while.')).toHaveClass('muted');
    await tab('Walk-forward (out of sample)');
    late.resolve(json(200, backtestResult({ title: 'Late backtest' })));
    await waitFor(() => expect(runButton()).toHaveTextContent('Run'));
    expect(screen.queryByText('Late backtest')).toBeNull();
    await tab('Backtest');
    expect(screen.getByRole('heading', { name: /^Late backtest/ })).toBeInTheDocument();
    expect(posts()).toHaveLength(1);
  });

  it('a failed run shows the error and keeps the earlier result', async () => {
    let fail = false;
    serve({ 'POST /api/v1/quant/backtest': () => (fail ? json(422, { detail: { error: 'no_data' } }) : json(200, backtestResult())) });
    await show();
    await run();
    fail = true;
    await run();
    expect(screen.getByRole('alert')).toHaveTextContent('No usable price data for those symbols.');
    expect(screen.getByRole('heading', { name: /^Morlesk Core on AAPL, MSFT/ })).toBeInTheDocument();
  });

  it('an answer that cannot be read is said, and the earlier result goes with it', async () => {
    let half = false;
    serve({ 'POST /api/v1/quant/backtest': () => json(200, half ? { title: 'half' } : backtestResult()) });
    await show();
    await run();
    expect(screen.getByRole('heading', { name: /^Morlesk Core on AAPL, MSFT/ })).toBeInTheDocument();
    half = true;
    await run();
    expect(screen.getByRole('alert')).toHaveTextContent('The service sent an answer this app cannot read.');
    expect(screen.queryByRole('heading', { name: /^Morlesk Core on AAPL, MSFT/ })).toBeNull();
  });

  it('a correlation answer carrying only a note shows the note in place of the heat map drawn before', async () => {
    let noted = false;
    serve({ 'GET /api/v1/quant/correlation?symbols=AAPL%2CMSFT%2CJPM&range=1y': () => json(200, noted ? { note: 'Correlation needs at least two different symbols.' } : correlationResult()) });
    await show();
    await tab('Correlation');
    await run();
    expect(screen.getByRole('table')).toBeInTheDocument();
    noted = true;
    await run();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Correlation needs at least two different symbols.')).toBeInTheDocument();
    expect(screen.queryByRole('table')).toBeNull();
  });

  it('typing in the form after a run does not rebuild its charts', async () => {
    await show();
    await run();
    await waitFor(() => expect(charts.length).toBeGreaterThan(0));
    const built = charts.length;
    await userEvent.type(screen.getByLabelText('Symbols'), ' nvda');
    await userEvent.type(screen.getByLabelText(/RSI entry level/), '33');
    expect(charts).toHaveLength(built);
    expect(charts.every((c) => !c.removed)).toBe(true);
  });

  it('without the catalogue the page says why and still runs the default strategy', async () => {
    serve({ 'GET /api/v1/quant/strategies': () => json(503, { detail: 'Catalogue unavailable' }) });
    render(<StrategyLabPage />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Catalogue unavailable');
    expect(screen.queryByText('Entry')).toBeNull();
    await run();
    expect(lastBody().strategy).toBe('morlesk_core');
  });
});

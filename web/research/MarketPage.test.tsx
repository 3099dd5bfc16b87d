import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HistoryBar, IndexQuotes, MarketCalendar, ScreenerAnswer, ScreenerRow } from '../../contract';
import { TOKENS, charts, freshChartsEachTest } from '../core/charts/fakeChartLibrary';
import { deferred, fakeService, json, stubFetch, text, type Deferred, type RouteHandler } from '../testing/wire';
import { MarketPage } from './MarketPage';
import { ScreenerPanel } from './ScreenerPanel';

vi.mock('lightweight-charts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('lightweight-charts')>();
  const fake = await import('../core/charts/fakeChartLibrary');
  return { ...actual, createChart: fake.createChart };
});

freshChartsEachTest();
afterEach(() => {
  vi.unstubAllGlobals();
});

const QUOTES: IndexQuotes = {
  SPY: { price: 512.3456, change_pct: 0 },
  QQQ: { price: 440.1, change_pct: -1.234 },
  DIA: { change_pct: 0.5 },
  IWM: { price: 201.5 },
};

function calendar(changes: Partial<MarketCalendar> = {}): MarketCalendar {
  return {
    open_now: true,
    trading_day: true,
    holiday: null,
    close: '16:00',
    early_close: false,
    next_trading_day: '2026-03-05',
    upcoming_holidays: [
      { date: '2026-04-03', name: 'Good Friday' },
      { date: '2026-05-25', name: 'Memorial Day' },
    ],
    ...changes,
  };
}

function bars(closes: number[]): HistoryBar[] {
  return closes.map((c, i) => ({ t: `2026-01-${String(i + 1).padStart(2, '0')}`, o: c, h: c, l: c, c, v: 1000 }));
}

const historyPath = (symbol: string, range: string) => `GET /api/v1/market/history/${symbol}?range=${range}`;
const history = (symbol: string, closes: number[]) => () => json(200, { symbol, bars: bars(closes) });

function row(symbol: string, changes: Partial<ScreenerRow> = {}): ScreenerRow {
  return { symbol, price: 123.456, return_1m_pct: 2.5, return_6m_pct: -4.1, rsi14: 55.3, volatility_ann_pct: 21.4, dist_52w_high_pct: -3.2, ...changes };
}

const PRESETS = { momentum: 'Rising for six months.', dip__in_uptrend: 'Up for six months, down this month.' };
const screenerPath = (preset: string) => `GET /api/v1/screener?preset=${preset}&limit=20`;
const answer = (rows: ScreenerRow[], note = 'From a development data source.'): ScreenerAnswer => ({ results: rows, note });

function marketRoutes(extra: Record<string, RouteHandler> = {}): Record<string, RouteHandler> {
  return {
    'GET /api/v1/market/indices': () => json(200, QUOTES),
    'GET /api/v1/market/calendar': () => json(200, calendar()),
    [historyPath('SPY', '6mo')]: history('SPY', [100, 110]),
    [historyPath('QQQ', '6mo')]: history('QQQ', [50, 45, 55]),
    [historyPath('DIA', '6mo')]: history('DIA', [300, 303]),
    [historyPath('IWM', '6mo')]: history('IWM', [200, 190]),
    'GET /api/v1/screener/presets': () => json(200, PRESETS),
    [screenerPath('momentum')]: () => json(200, answer([row('NVDA')])),
    ...extra,
  };
}

/** A KPI tile's three lines, by its label. */
function tile(label: string) {
  const box = screen.getByTitle(label).parentElement as HTMLElement;
  return { value: box.querySelector('.v') as HTMLElement, sub: box.querySelector('.s') as HTMLElement | null };
}

const chartLabel = () => screen.queryByRole('figure', { name: /^Chart: / })?.getAttribute('aria-label') ?? null;
/** Lets the answers already due arrive and be drawn. */
const settle = () => act(async () => undefined);

describe('index tiles and the session', () => {
  it('shows each fund with its price and signed change today, and "..." without a price', async () => {
    stubFetch(fakeService(marketRoutes()));
    render(<MarketPage open={vi.fn()} />);
    await waitFor(() => expect(tile('S&P 500 · SPY').value).toHaveTextContent('$512.35'));
    const spy = tile('S&P 500 · SPY').sub as HTMLElement;
    expect(spy).toHaveTextContent('+0.00% today');
    expect(spy.querySelector('span')).not.toHaveClass('up', 'down');
    expect(tile('Nasdaq 100 · QQQ').sub?.querySelector('span')).toHaveClass('down');
    expect(tile('Nasdaq 100 · QQQ').sub).toHaveTextContent('-1.23% today');
    expect(tile('Dow Jones · DIA').value).toHaveTextContent('...');
    expect(tile('Russell 2000 · IWM').sub).toHaveTextContent(/^$/);
  });

  it.each<[string, Partial<MarketCalendar>, string, string]>([
    ['a holiday wins over a trading day', { open_now: false, trading_day: true, holiday: 'Good Friday' }, 'Closed', 'Holiday: Good Friday'],
    ['an open trading day', {}, 'Open', 'closes 16:00 ET'],
    ['an early close', { close: '13:00', early_close: true }, 'Open', 'closes 13:00 ET (early)'],
    ['neither a holiday nor a trading day', { open_now: false, trading_day: false }, 'Closed', 'next: 2026-03-05'],
    ['an empty holiday name', { open_now: false, holiday: '' }, 'Closed', 'closes 16:00 ET'],
  ])('Session tile: %s', async (_case, changes, value, sub) => {
    stubFetch(fakeService(marketRoutes({ 'GET /api/v1/market/calendar': () => json(200, calendar(changes)) })));
    render(<MarketPage open={vi.fn()} />);
    await waitFor(() => expect(tile('Session').value).toHaveTextContent(value));
    expect(tile('Session').sub).toHaveTextContent(sub);
    expect(tile('Session').value.classList.contains('up')).toBe(value === 'Open');
  });

  it('failed quotes and calendar keep "..." and show no holidays, without a message', async () => {
    stubFetch(
      fakeService(
        marketRoutes({
          'GET /api/v1/market/indices': () => json(500, { detail: 'down' }),
          'GET /api/v1/market/calendar': () => json(500, { detail: 'down' }),
        }),
      ),
    );
    render(<MarketPage open={vi.fn()} />);
    await screen.findByText('NVDA');
    expect(tile('S&P 500 · SPY').value).toHaveTextContent('...');
    expect(tile('Session').value).toHaveTextContent('...');
    expect(screen.queryByText('Upcoming market holidays')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['listed holidays', calendar(), ['2026-04-03 · Good Friday', '2026-05-25 · Memorial Day']],
    ['an empty list', calendar({ upcoming_holidays: [] }), null],
  ])('the holidays card with %s', async (_case, answer_, chips) => {
    stubFetch(fakeService(marketRoutes({ 'GET /api/v1/market/calendar': () => json(200, answer_) })));
    render(<MarketPage open={vi.fn()} />);
    await waitFor(() => expect(tile('Session').value).not.toHaveTextContent('...'));
    const heading = screen.queryByRole('heading', { name: 'Upcoming market holidays' });
    if (chips === null) expect(heading).toBeNull();
    else expect(within(heading?.parentElement as HTMLElement).getAllByText(/ · /).map((c) => c.textContent)).toEqual(chips);
  });
});

describe('the rebased index chart', () => {
  it('draws every index with two bars or more as its change from the first bar', async () => {
    const wire = stubFetch(fakeService(marketRoutes()));
    render(<MarketPage open={vi.fn()} />);
    await waitFor(() => expect(chartLabel()).toBe('Chart: S&P 500 (SPY), Nasdaq 100 (QQQ), Dow Jones (DIA), Russell 2000 (IWM)'));
    const drawn = charts.at(-1)?.series ?? [];
    expect(drawn[1]?.data.map((d) => d.value)).toEqual([0, 45 / 50 - 1, 55 / 50 - 1]);
    expect(drawn[0]?.priceLines).toEqual([expect.objectContaining({ price: 0 })]);
    const histories = wire.road().filter((r) => r.includes('/history/'));
    expect(histories).toEqual(['SPY', 'QQQ', 'DIA', 'IWM'].map((s) => historyPath(s, '6mo')));
  });

  it('leaves out a one-bar history and a failed one; the first drawn takes the first colour', async () => {
    stubFetch(
      fakeService(
        marketRoutes({
          [historyPath('SPY', '6mo')]: () => json(500, { detail: 'no data' }),
          [historyPath('DIA', '6mo')]: history('DIA', [300]),
        }),
      ),
    );
    render(<MarketPage open={vi.fn()} />);
    await waitFor(() => expect(chartLabel()).toBe('Chart: Nasdaq 100 (QQQ), Russell 2000 (IWM)'));
    await waitFor(() => expect(charts.at(-1)?.series[0]?.options.color).toBe(TOKENS['--c1']));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('asks for the histories one after another', async () => {
    const first: Deferred<Response> = deferred();
    const wire = stubFetch(fakeService(marketRoutes({ [historyPath('SPY', '6mo')]: () => first.promise })));
    render(<MarketPage open={vi.fn()} />);
    await settle();
    expect(wire.road().filter((r) => r.includes('/history/'))).toEqual([historyPath('SPY', '6mo')]);
    first.resolve(json(200, { symbol: 'SPY', bars: bars([1, 2]) }));
    await waitFor(() => expect(wire.road().filter((r) => r.includes('/history/'))).toHaveLength(4));
  });

  it('a range change mid-pass keeps the old lines until the new pass settles its first request, and drops the rest of the old pass', async () => {
    const qqqOld = deferred<Response>();
    const spyNew = deferred<Response>();
    const wire = stubFetch(
      fakeService(
        marketRoutes({
          [historyPath('QQQ', '6mo')]: () => qqqOld.promise,
          [historyPath('SPY', '1y')]: () => spyNew.promise,
          [historyPath('QQQ', '1y')]: history('QQQ', [10, 11]),
          [historyPath('DIA', '1y')]: () => json(500, { detail: 'no' }),
          [historyPath('IWM', '1y')]: history('IWM', [5, 6]),
        }),
      ),
    );
    render(<MarketPage open={vi.fn()} />);
    await waitFor(() => expect(chartLabel()).toBe('Chart: S&P 500 (SPY)'));

    await userEvent.click(screen.getByRole('button', { name: '1y' }));
    await settle();
    expect(chartLabel()).toBe('Chart: S&P 500 (SPY)');

    // The old pass goes on asking, but its answers no longer reach the chart.
    qqqOld.resolve(json(200, { symbol: 'QQQ', bars: bars([1, 2]) }));
    await waitFor(() => expect(wire.road()).toContain(historyPath('IWM', '6mo')));
    await settle();
    expect(chartLabel()).toBe('Chart: S&P 500 (SPY)');

    spyNew.resolve(json(200, { symbol: 'SPY', bars: bars([1]) }));
    await waitFor(() => expect(chartLabel()).toBe('Chart: Nasdaq 100 (QQQ), Russell 2000 (IWM)'));
    expect(screen.getByRole('button', { name: '1y' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('choosing the current range sends nothing', async () => {
    const wire = stubFetch(fakeService(marketRoutes()));
    render(<MarketPage open={vi.fn()} />);
    await waitFor(() => expect(wire.road().filter((r) => r.includes('/history/'))).toHaveLength(4));
    await userEvent.click(screen.getByRole('button', { name: '6mo' }));
    await settle();
    expect(wire.road().filter((r) => r.includes('/history/'))).toHaveLength(4);
  });
});

describe('the screener', () => {
  it('offers the presets by name, shows rows as sent, and a row opens its stock', async () => {
    stubFetch(
      fakeService(
        marketRoutes({
          [screenerPath('momentum')]: () => json(200, answer([row('NVDA'), row('JPM', { return_1m_pct: 0, return_6m_pct: 0 })])),
        }),
      ),
    );
    const open = vi.fn();
    render(<ScreenerPanel open={open} />);
    const momentum = await screen.findByRole('button', { name: 'momentum' });
    expect(momentum).toHaveClass('primary');
    expect(momentum).toHaveAttribute('title', 'Rising for six months.');
    const dip = screen.getByRole('button', { name: 'dip in uptrend' });
    expect(dip.textContent).toBe('dip  in uptrend');
    expect(dip).not.toHaveClass('primary');
    expect(screen.getByText('Rising for six months.')).toHaveClass('muted');

    const [, nvda, jpm] = await screen.findAllByRole('row');
    expect(within(nvda as HTMLElement).getAllByRole('cell').map((c) => c.textContent)).toEqual([
      'NVDA',
      '$123.46',
      '2.5%',
      '-4.1%',
      '55.3',
      '21.4%',
      '-3.2%',
    ]);
    const [, , oneMonth, sixMonths] = within(jpm as HTMLElement).getAllByRole('cell');
    expect(oneMonth).toHaveClass('up');
    expect(sixMonths).toHaveClass('up');
    expect(within(nvda as HTMLElement).getAllByRole('cell')[3]).toHaveClass('down');
    expect(screen.getByText('From a development data source.')).toHaveClass('fine');

    await userEvent.click(jpm as HTMLElement);
    expect(open).toHaveBeenCalledWith('JPM');
  });

  it('a preset key is sent percent-encoded', async () => {
    const wire = stubFetch(
      fakeService(
        marketRoutes({
          'GET /api/v1/screener/presets': () => json(200, { momentum: 'a', 'a&b=c': 'odd' }),
          [screenerPath('a%26b%3Dc')]: () => json(200, answer([row('KO')])),
        }),
      ),
    );
    render(<ScreenerPanel open={vi.fn()} />);
    await userEvent.click(await screen.findByRole('button', { name: 'a&b=c' }));
    await screen.findByText('KO');
    expect(wire.road()).toContain(screenerPath('a%26b%3Dc'));
  });

  it('while screening the table gives way to a busy line; an empty answer shows the header and says so', async () => {
    const late = deferred<Response>();
    stubFetch(fakeService(marketRoutes({ [screenerPath('dip__in_uptrend')]: () => late.promise })));
    render(<ScreenerPanel open={vi.fn()} />);
    await screen.findByText('NVDA');
    await userEvent.click(screen.getByRole('button', { name: 'dip in uptrend' }));
    expect(screen.getByText('Screening 63 large caps...')).toBeInTheDocument();
    expect(screen.queryByRole('table')).toBeNull();
    late.resolve(json(200, answer([])));
    await screen.findByText('Nothing matches right now.');
    expect(screen.getAllByRole('row')).toHaveLength(1);
    expect(screen.getByRole('columnheader', { name: 'vs 52w high' })).toBeInTheDocument();
  });

  it('an empty 200 answer is told, never shown as "nothing matches"', async () => {
    stubFetch(fakeService(marketRoutes({ [screenerPath('momentum')]: () => text(200, '', 'application/json') })));
    render(<ScreenerPanel open={vi.fn()} />);
    expect(await screen.findByRole('alert')).toHaveTextContent('The service sent an answer this app cannot read.');
    expect(screen.queryByText('Nothing matches right now.')).toBeNull();
  });

  it("a failed preset shows the error and never the previous preset's rows under the new button", async () => {
    stubFetch(fakeService(marketRoutes({ [screenerPath('dip__in_uptrend')]: () => json(500, { detail: 'Screening failed.' }) })));
    render(<ScreenerPanel open={vi.fn()} />);
    await screen.findByText('NVDA');
    await userEvent.click(screen.getByRole('button', { name: 'dip in uptrend' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Screening failed.');
    expect(screen.queryByText('NVDA')).toBeNull();
    expect(screen.queryByText('From a development data source.')).toBeNull();
    expect(screen.queryByText('Nothing matches right now.')).toBeNull();
    expect(screen.getByRole('button', { name: 'dip in uptrend' })).toHaveClass('primary');
  });

  it('the rows of an earlier preset that arrive last are dropped', async () => {
    const momentumLate = deferred<Response>();
    stubFetch(
      fakeService(
        marketRoutes({
          [screenerPath('momentum')]: () => momentumLate.promise,
          [screenerPath('dip__in_uptrend')]: () => json(200, answer([row('KO')])),
        }),
      ),
    );
    render(<ScreenerPanel open={vi.fn()} />);
    await userEvent.click(await screen.findByRole('button', { name: 'dip in uptrend' }));
    await screen.findByText('KO');
    momentumLate.resolve(json(200, answer([row('NVDA')])));
    await settle();
    expect(screen.queryByText('NVDA')).toBeNull();
    expect(screen.getByText('KO')).toBeInTheDocument();
  });

  it('without presets there are no buttons, and the momentum rows still come', async () => {
    stubFetch(fakeService(marketRoutes({ 'GET /api/v1/screener/presets': () => json(500, { detail: 'no' }) })));
    render(<ScreenerPanel open={vi.fn()} />);
    await screen.findByText('NVDA');
    expect(screen.queryByRole('button')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

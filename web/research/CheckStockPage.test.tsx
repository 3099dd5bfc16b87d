import { useState } from 'react';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { StockAnalysis } from '../../contract';
import { charts, freshChartsEachTest } from '../core/charts/fakeChartLibrary';
import { stockAnalysis, tradeThinking } from '../testing/records';
import { deferred, fakeService, json, stubFetch, type RecordedWire, type WireCall } from '../testing/wire';
import { login } from '../core/api';
import { CheckStockPage } from './CheckStockPage';

vi.mock('lightweight-charts', async (importOriginal) => {
  const actual = await importOriginal<typeof import('lightweight-charts')>();
  const fake = await import('../core/charts/fakeChartLibrary');
  return { ...actual, createChart: fake.createChart };
});

freshChartsEachTest();

const SESSION = { access_token: 'at', refresh_token: 'rt', device_id: 'dev' };
type Answer = (call: WireCall) => Response | Promise<Response>;

/** A signed-in client whose analysis calls go to `answer`; the wire records only those calls. */
async function serviceAnswering(answer: Answer): Promise<RecordedWire> {
  const wire = stubFetch(
    fakeService({
      'POST /api/v1/auth/login': () => json(200, SESSION),
      '/api/v1/quant/analyze': () => json(404, { detail: 'Not Found' }),
    }),
  );
  await login('ann@example.com', 'long enough pw');
  wire.calls.length = 0;
  const fetchLogin = wire.fetch;
  vi.stubGlobal('fetch', (input: RequestInfo | URL, init?: RequestInit) => {
    const path = String(input).slice(String(input).indexOf('/api/v1/'));
    if (path.startsWith('/api/v1/quant/analyze/')) {
      const call: WireCall = { method: init?.method ?? 'GET', path, headers: {}, body: null, credentials: init?.credentials };
      wire.calls.push(call);
      return Promise.resolve(answer(call));
    }
    return fetchLogin(input, init);
  });
  return wire;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

const ok = (changes: Parameters<typeof stockAnalysis>[0] = {}) => () => json(200, stockAnalysis(changes));

/** The page inside a stand-in of the frame that holds the current symbol. */
function renderPage(initial = 'AAPL') {
  const setSymbol = vi.fn();
  function Frame() {
    const [symbol, set] = useState(initial);
    return (
      <>
        <p>Current symbol {symbol}</p>
        <button type="button" onClick={() => set('KO')}>
          Frame sets KO
        </button>
        <CheckStockPage
          symbol={symbol}
          setSymbol={(next) => {
            setSymbol(next);
            set(next);
          }}
        />
      </>
    );
  }
  const view = render(<Frame />);
  return { ...view, setSymbol };
}

const tickerField = () => screen.getByRole<HTMLInputElement>('textbox', { name: 'Ticker' });
const analyzeButton = () => screen.getByRole('button', { name: /Analyze|Computing/ });
const paths = (wire: RecordedWire) => wire.calls.map((c) => c.path);

async function analyze(text: string) {
  await userEvent.clear(tickerField());
  await userEvent.type(tickerField(), `${text}{Enter}`);
}

describe('choosing a ticker', () => {
  it('loads the current symbol when shown and says how many bars it used', async () => {
    const wire = await serviceAnswering(ok());
    renderPage('AAPL');
    expect(tickerField().value).toBe('AAPL');
    await screen.findByText('1260 daily bars · as of 2026-03-04');
    expect(paths(wire)).toEqual(['/api/v1/quant/analyze/AAPL']);
  });

  it('analyses " msft " as MSFT and makes it the current symbol', async () => {
    const wire = await serviceAnswering(ok());
    const { setSymbol } = renderPage('AAPL');
    await screen.findByText('1260 daily bars · as of 2026-03-04');
    await analyze(' msft ');
    await waitFor(() => expect(paths(wire)).toEqual(['/api/v1/quant/analyze/AAPL', '/api/v1/quant/analyze/MSFT']));
    expect(setSymbol).toHaveBeenCalledWith('MSFT');
    expect(screen.getByText('Current symbol MSFT')).toBeInTheDocument();
    expect(tickerField().value).toBe('MSFT');
  });

  it('takes no ninth character', async () => {
    await serviceAnswering(ok());
    renderPage();
    await userEvent.clear(tickerField());
    await userEvent.type(tickerField(), 'ABCDEFGHIJ');
    expect(tickerField().value).toBe('ABCDEFGH');
  });

  it('the ticker on show submitted again is fetched afresh and stays the current symbol', async () => {
    const wire = await serviceAnswering(ok());
    const { setSymbol } = renderPage('AAPL');
    await screen.findByText('1260 daily bars · as of 2026-03-04');
    await analyze('aapl');
    await waitFor(() => expect(paths(wire)).toEqual(['/api/v1/quant/analyze/AAPL', '/api/v1/quant/analyze/AAPL']));
    expect(setSymbol).not.toHaveBeenCalled();
    expect(tickerField().value).toBe('aapl');
  });

  it('an empty field sends nothing', async () => {
    const wire = await serviceAnswering(ok());
    renderPage();
    await screen.findByText('1260 daily bars · as of 2026-03-04');
    await analyze('   ');
    expect(paths(wire)).toHaveLength(1);
  });

  it('a ticker holding "/" travels percent-encoded inside its one path segment', async () => {
    const wire = await serviceAnswering(ok());
    renderPage();
    await analyze('a/b');
    await waitFor(() => expect(paths(wire)).toContain('/api/v1/quant/analyze/A%2FB'));
  });

  it.each(['.', '..'])('%j is refused before anything is sent', async (ticker) => {
    const wire = await serviceAnswering(ok());
    renderPage();
    await screen.findByText('1260 daily bars · as of 2026-03-04');
    await analyze(ticker);
    expect(await screen.findByRole('alert')).toHaveTextContent(`"${ticker}" cannot be sent as a name.`);
    expect(paths(wire)).toEqual(['/api/v1/quant/analyze/AAPL']);
    expect(screen.queryByText('Stance')).not.toBeInTheDocument();
  });

  it('while a request runs the button reads "Computing...", Enter does nothing, and the old analysis stays', async () => {
    const late = deferred<Response>();
    let calls = 0;
    const wire = await serviceAnswering(() => (++calls === 1 ? json(200, stockAnalysis()) : late.promise));
    renderPage('MSFT');
    await screen.findByText('1260 daily bars · as of 2026-03-04');
    await analyze('MSFT');
    expect(analyzeButton()).toHaveTextContent('Computing...');
    expect(analyzeButton()).toBeDisabled();
    await userEvent.type(tickerField(), '{Enter}');
    expect(paths(wire)).toHaveLength(2);
    expect(screen.getByText('MSFT close')).toBeInTheDocument();
    await act(async () => late.resolve(json(200, stockAnalysis({ bars: 900 }))));
    await screen.findByText('900 daily bars · as of 2026-03-04');
    expect(analyzeButton()).toHaveTextContent('Analyze');
    expect(analyzeButton()).toBeEnabled();
  });

  it('an answer for an earlier ticker that arrives last does not replace the newer one', async () => {
    const first = deferred<Response>();
    await serviceAnswering((call) => (call.path.endsWith('/AAPL') ? first.promise : json(200, stockAnalysis({ symbol: 'KO' }))));
    renderPage('AAPL');
    await userEvent.click(screen.getByRole('button', { name: 'Frame sets KO' }));
    await screen.findByText('KO close');
    expect(tickerField().value).toBe('KO');
    await act(async () => first.resolve(json(200, stockAnalysis({ symbol: 'AAPL' }))));
    expect(screen.getByText('KO close')).toBeInTheDocument();
    expect(screen.queryByText('AAPL close')).not.toBeInTheDocument();
    expect(analyzeButton()).toBeEnabled();
  });
});

describe('what an answer shows', () => {
  it('an answer with ok false shows only its note', async () => {
    const missing: StockAnalysis = { ok: false, note: 'No price data for "ZZZZ".' };
    await serviceAnswering(() => json(200, missing));
    const { container } = renderPage('ZZZZ');
    const note = await screen.findByText('No price data for "ZZZZ".');
    expect(note).toHaveClass('alert', 'warn');
    expect(container.querySelectorAll('.card, .kpi')).toHaveLength(0);
    expect(screen.queryByText(/daily bars/)).not.toBeInTheDocument();
    expect(charts).toHaveLength(0);
  });

  it.each([
    ['an empty answer', () => new Response('', { status: 200, headers: { 'Content-Type': 'application/json' } })],
    ['an answer without ok', () => json(200, { symbol: 'MSFT' })],
  ])('%s shows a sentence, not an empty warning', async (_, answer) => {
    await serviceAnswering(answer);
    const { container } = renderPage('MSFT');
    expect(await screen.findByRole('alert')).toHaveTextContent('The service sent an answer this app cannot read.');
    expect(container.querySelectorAll('.alert.warn')).toHaveLength(0);
    expect(tickerField().value).toBe('MSFT');
  });

  it('a failure shows the service sentence, drops the analysis on show and keeps the symbol', async () => {
    let calls = 0;
    await serviceAnswering(() => (++calls === 1 ? json(200, stockAnalysis()) : json(503, { detail: 'Market data is down' })));
    renderPage('MSFT');
    await screen.findByText('MSFT close');
    await analyze('MSFT');
    expect(await screen.findByRole('alert')).toHaveTextContent('Market data is down');
    expect(screen.queryByText('MSFT close')).not.toBeInTheDocument();
    expect(screen.queryByText(/daily bars/)).not.toBeInTheDocument();
    expect(screen.getByText('Current symbol MSFT')).toBeInTheDocument();
    expect(analyzeButton()).toBeEnabled();
  });

  it('fills the tiles from the analysis', async () => {
    await serviceAnswering(ok());
    const { container } = renderPage('MSFT');
    await screen.findByText('MSFT close');
    const tiles = [...container.querySelectorAll('.kpis')][0]!;
    const read = [...tiles.querySelectorAll('.kpi')].map((k) => [...k.children].map((c) => c.textContent));
    expect(read).toEqual([
      ['MSFT close', '412.30', 'ATR 6.51 (1.58%)'],
      ['Stance', 'bullish', 'from measured evidence'],
      ['Regime', 'trending up', 'vol percentile 42'],
      ['Trend (63d)', '+23%', 't = 2.3, p = 0.019'],
      ['RSI (14)', '57.3', 'neutral'],
      ['Volatility (21d)', '22%', 'EWMA 24%'],
      ['P(up in 21d)', '56%', '95% CI 45%–60%'],
    ]);
    expect(within(tiles as HTMLElement).getByText('bullish')).toHaveClass('chip', 'stance', 'bullish');
    expect(within(tiles as HTMLElement).getByText('+23%')).toHaveClass('v', 'up');
  });

  it('without a chance of rising or its interval the tile reads n/a over "historical frequency"', async () => {
    await serviceAnswering(ok({ probability: { caveat: 'c' }, technicals: undefined }));
    renderPage('MSFT');
    const tile = (await screen.findByText('P(up in 21d)')).closest('.kpi') as HTMLElement;
    expect(tile).toHaveTextContent('P(up in 21d)n/ahistorical frequency');
    expect((screen.getByText('MSFT close').closest('.kpi') as HTMLElement).textContent).toBe('MSFT closen/aATR n/a (n/a%)');
  });

  it('draws only the first two supports and resistances; the table lists all, resistances reversed on top', async () => {
    await serviceAnswering(
      ok({
        support_resistance: {
          support: [
            { price: 99, touches: 3, distance_pct: -1 },
            { price: 95, touches: 1, distance_pct: -5 },
            { price: 90, touches: 2, distance_pct: -10 },
          ],
          resistance: [
            { price: 101, touches: 2, distance_pct: 1 },
            { price: 105, touches: 4, distance_pct: 5 },
            { price: 110, touches: 1, distance_pct: 10 },
          ],
          method: 'Swing points',
        },
      }),
    );
    renderPage('MSFT');
    const card = (await screen.findByRole('heading', { name: 'Support and resistance' })).closest('section') as HTMLElement;
    await waitFor(() => expect(charts).toHaveLength(3));
    const priceChart = charts[0]!;
    const candles = priceChart.series.find((s) => s.kind === 'Candlestick')!;
    expect(candles.priceLines.map((l) => [l.price, l.title])).toEqual([
      [99, 'S'],
      [95, 'S'],
      [101, 'R'],
      [105, 'R'],
    ]);
    const rows = within(card)
      .getAllByRole('row')
      .slice(1)
      .map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent));
    expect(rows).toEqual([
      ['Resistance', '110.00', '1', '10%'],
      ['Resistance', '105.00', '4', '5%'],
      ['Resistance', '101.00', '2', '1%'],
      ['Support', '99.00', '3', '-1%'],
      ['Support', '95.00', '1', '-5%'],
      ['Support', '90.00', '2', '-10%'],
    ]);
    expect(within(card).getAllByText('Resistance')[0]).toHaveClass('down');
    expect(within(card).getAllByText('Support')[0]).toHaveClass('up');
    expect(within(card).getByText('Swing points. Estimates, not forecasts.')).toHaveClass('fine');
  });

  it('draws RSI with bands 30 and 70 and MACD with its signal, leaving out missing points', async () => {
    const base = stockAnalysis().chart;
    await serviceAnswering(ok({ chart: [{ ...base[0]!, rsi: null, macds: null }, base[1]!, base[2]!] }));
    renderPage('MSFT');
    await screen.findByText('MSFT close');
    // Charts are drawn by effects, after the figures are on screen.
    await waitFor(() => expect(charts).toHaveLength(3));
    const [, rsiChart, macdChart] = charts;
    expect(rsiChart!.series.map((s) => s.data.map((d) => d.time))).toEqual([['2026-03-03', '2026-03-04']]);
    expect(rsiChart!.series[0]!.priceLines.map((l) => l.price)).toEqual([30, 70]);
    expect(screen.getByRole('figure', { name: 'Chart: RSI' })).toHaveStyle({ height: '130px' });
    expect(macdChart!.series.map((s) => s.data.length)).toEqual([3, 2]);
    expect(macdChart!.series[0]!.priceLines.map((l) => l.price)).toEqual([0]);
    expect(screen.getByRole('figure', { name: 'Chart: MACD, Signal' })).toBeInTheDocument();
  });

  it.each([
    { count: 8, listed: ['2026-03-03: unusual k3 (robust z = 3)', '2026-03-08: unusual k8 (robust z = 8)'], first: 'k3' },
    { count: 0, listed: [], first: null },
  ])('lists the last six of $count anomalies', async ({ count, listed, first }) => {
    const items = Array.from({ length: count }, (_, i) => ({ t: `2026-03-0${i + 1}`, kind: `k${i + 1}`, z: i + 1 }));
    await serviceAnswering(ok({ anomalies: { items, method: 'Robust z' } }));
    renderPage('MSFT');
    const card = (await screen.findByRole('heading', { name: 'Volatility and anomalies' })).closest('section') as HTMLElement;
    const shown = [...card.querySelectorAll('.facts li')].map((li) => li.textContent);
    if (first === null) {
      expect(within(card).getByText('None detected.')).toHaveClass('muted');
      expect(shown).toEqual([]);
    } else {
      expect(shown).toHaveLength(6);
      expect(shown[0]).toBe(listed[0]);
      expect(shown[5]).toBe(listed[1]);
    }
  });

  it('without a layered decision the card has no chip and says how much history it needs', async () => {
    await serviceAnswering(ok({ core: undefined }));
    renderPage('MSFT');
    const card = (await screen.findByRole('heading', { name: 'Morlesk Core: layered decision' })).closest('section') as HTMLElement;
    expect(within(card).getByText('Needs about 275 daily bars of history.')).toHaveClass('muted');
    expect(card.querySelector('.chip')).toBeNull();
    expect(card.querySelector('.layer')).toBeNull();
  });

  it.each([
    { core: { entry: true, exit: true }, chip: 'all layers agree: entry signal', cls: 'chip ok' },
    { core: { entry: false, exit: true }, chip: 'exit condition', cls: 'chip' },
    { core: { entry: false, exit: false }, chip: 'no entry', cls: 'chip' },
  ])('the decision chip reads "$chip"', async ({ core, chip, cls }) => {
    const full = stockAnalysis().core!;
    await serviceAnswering(ok({ core: { ...full, ...core } }));
    renderPage('MSFT');
    const card = (await screen.findByRole('heading', { name: 'Morlesk Core: layered decision' })).closest('section') as HTMLElement;
    expect(within(card).getByText(chip).className).toBe(cls);
    expect(within(card).getByText('3. Risk engine')).toBeInTheDocument();
  });

  it('a strategy that cannot judge yet reads "not enough history" across its three cells', async () => {
    await serviceAnswering(
      ok({
        strategies: [
          { key: 'sma_cross', title: null, state: 'warming_up', entry_today: false, exit_today: false },
          { key: 'rsi', title: 'Buy the dip', state: null, entry_today: true, exit_today: true, stop_if_entered: 'at 98' },
          { key: 'macd', title: 'Momentum', state: null, entry_today: false, exit_today: false, stop_if_entered: null },
        ],
      }),
    );
    renderPage('MSFT');
    const card = (await screen.findByRole('heading', { name: 'Evidence behind the stance' })).closest('section') as HTMLElement;
    const rows = within(card).getAllByRole('row').slice(1);
    expect(rows.map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent))).toEqual([
      ['sma_cross', 'not enough history'],
      ['Buy the dip', 'yes', 'yes', 'at 98'],
      ['Momentum', 'no', 'no', 'n/a'],
    ]);
    expect(rows[0]!.querySelectorAll('td')[1]).toHaveAttribute('colspan', '3');
    expect(within(rows[1]!).getAllByText('yes').map((c) => c.className)).toEqual(['chip ok', 'chip warnc']);
  });

  it('service texts stay text, markup included', async () => {
    await serviceAnswering(ok({ stance: { label: 'neutral', evidence: ['<img src=x onerror=alert(1)>'], disclaimer: 'd' } }));
    const { container } = renderPage('MSFT');
    await screen.findByText('<img src=x onerror=alert(1)>');
    expect(container.querySelector('img')).toBeNull();
  });

  it('models without a usable GARCH fit show its note and no persistence lines; no histogram shows the note', async () => {
    await serviceAnswering(ok({ garch: { ok: false, note: 'Too short for GARCH.' }, distribution: { note: 'Needs 60 returns.' }, hurst: undefined }));
    renderPage('MSFT');
    const models = (await screen.findByRole('heading', { name: 'Models' })).closest('section') as HTMLElement;
    expect(within(models).getByText('Too short for GARCH.')).toBeInTheDocument();
    expect(within(models).queryByText('GARCH persistence / half-life')).not.toBeInTheDocument();
    expect(within(models).queryByText('Long-run volatility')).not.toBeInTheDocument();
    expect(within(models).getByText('Hurst exponent').nextElementSibling).toHaveTextContent('n/a (0.5 = random walk)');
    const dist = screen.getByRole('heading', { name: 'Return distribution (3 years)' }).closest('section') as HTMLElement;
    expect(within(dist).getByText('Needs 60 returns.')).toHaveClass('muted');
    expect(within(dist).queryByRole('img')).toBeNull();
  });
});

describe('the bot thinking card', () => {
  it.each([
    { verdict: 'buy', chip: 'Buy · high confidence', cls: 'chip ok' },
    { verdict: 'avoid', chip: 'Avoid · high confidence', cls: 'chip live' },
    { verdict: 'wait', chip: 'Wait · high confidence', cls: 'chip warnc' },
    { verdict: 'hold', chip: 'hold · high confidence', cls: 'chip warnc' },
  ])('verdict $verdict reads "$chip"', async ({ verdict, chip, cls }) => {
    await serviceAnswering(ok({ thinking: tradeThinking({ verdict, confidence: 'high' }) }));
    renderPage('MSFT');
    expect((await screen.findByText(chip)).className).toBe(cls);
  });

  it('shows the odds, the steps in order and the warning when the math disagrees', async () => {
    await serviceAnswering(ok({ thinking: tradeThinking({ math_disagrees_with_signal: true }) }));
    renderPage('MSFT');
    const card = (await screen.findByRole('heading', { name: 'How the bot thinks about this' })).closest('section') as HTMLElement;
    expect(card).toHaveClass('card', 'stack', 'sm', 'think');
    const tiles = [...card.querySelectorAll('.kpi')].map((k) => [...k.children].map((c) => c.textContent));
    expect(tiles).toEqual([
      ['Chance of a win', '55%', 'range 45%-65%; normal 52%'],
      ['Expected value per trade', '+1.23%', 'pessimistic -0.40%'],
      ['Past setups', '31', '17 wins, 10-day horizon'],
      ['Bet size (quarter Kelly)', '6%', 'most to put in this stock'],
    ]);
    expect([...card.querySelectorAll('ol.steps li')].map((li) => li.textContent)).toEqual([
      'The setup. Close above the 50-day average.',
      'Base rate. Higher 52% of the time.',
    ]);
    expect(within(card).getByText(/The signal says buy, but the payoff math does not/)).toHaveClass('alert', 'warn');
  });

  it('has no card without thinking, and no warning unless the math disagrees', async () => {
    await serviceAnswering(ok({ thinking: undefined }));
    renderPage('MSFT');
    await screen.findByText('MSFT close');
    expect(screen.queryByText('How the bot thinks about this')).not.toBeInTheDocument();
    expect(screen.queryByText(/payoff math/)).not.toBeInTheDocument();
  });
});

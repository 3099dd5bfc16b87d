import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Quotes, Watchlist } from '../../contract';
import { login } from '../core/api';
import { deferred, fakeService, json, stubFetch, type RecordedWire, type RouteHandler } from '../testing/wire';
import { MyStocksPage } from './MyStocksPage';

const SESSION = { access_token: 'at', refresh_token: 'rt', device_id: 'dev' };
const QUOTES_PREFIX = '/api/v1/market/quotes?symbols=';

/**
 * A signed-in client talking to a small stand-in: `lists` answers the list request, `quotes` every
 * quote request (whatever tickers it names); the wire keeps only the page's own calls.
 */
async function service(routes: Record<string, RouteHandler>, quotes: RouteHandler = () => json(200, {})): Promise<RecordedWire> {
  const wire = stubFetch(fakeService({ 'POST /api/v1/auth/login': () => json(200, SESSION), ...routes }));
  await login('ann@example.com', 'long enough pw');
  wire.calls.length = 0;
  const inner = wire.fetch;
  vi.stubGlobal('fetch', (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    if (!url.includes(QUOTES_PREFIX)) return inner(input, init);
    const path = url.slice(url.indexOf('/api/v1/'));
    const call = { method: init?.method ?? 'GET', path, headers: {}, body: null, credentials: init?.credentials };
    wire.calls.push(call);
    return Promise.resolve(quotes(call));
  });
  return wire;
}

const listsOf = (...lists: Watchlist[]): RouteHandler => () => json(200, lists);
const road = (wire: RecordedWire) => wire.road();
const quoteRequests = (wire: RecordedWire) => wire.calls.filter((c) => c.path.startsWith(QUOTES_PREFIX)).map((c) => c.path.slice(QUOTES_PREFIX.length));

function renderPage() {
  const open = vi.fn();
  const view = render(<MyStocksPage open={open} />);
  return { ...view, open };
}

const card = (name: string) => screen.getByRole('region', { name });
const cells = (row: HTMLElement) => [...row.querySelectorAll('td')];
function rowOf(list: string, ticker: string): HTMLElement {
  return within(card(list)).getByText(ticker, { selector: 'b' }).closest('tr') as HTMLElement;
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('lists and quotes', () => {
  it('asks for the first 25 distinct tickers in order of first appearance; the 26th keeps "…"', async () => {
    const tickers = Array.from({ length: 26 }, (_, i) => `T${String.fromCharCode(65 + i)}`);
    const quoted: Quotes = Object.fromEntries(tickers.map((t) => [t, { price: 10, change_pct: 1, exchange: 'NYSE' }]));
    const wire = await service(
      { 'GET /api/v1/watchlists': listsOf({ id: 1, name: 'One', symbols: tickers.slice(0, 13) }, { id: 2, name: 'Two', symbols: [tickers[0]!, ...tickers.slice(13)] }) },
      (call) => {
        const asked = call.path.slice(QUOTES_PREFIX.length).split(',');
        return json(200, Object.fromEntries(asked.map((t) => [t, quoted[t]])));
      },
    );
    renderPage();
    await waitFor(() => expect(cells(rowOf('One', 'TA'))[1]).toHaveTextContent('$10.00'));
    expect(quoteRequests(wire)).toEqual([tickers.slice(0, 25).join(',')]);
    expect(cells(rowOf('Two', 'TZ'))[1]).toHaveTextContent('…');
    expect(cells(rowOf('Two', 'TY'))[1]).toHaveTextContent('$10.00');
  });

  it('asks once for a ticker in two lists and shows the same quote in both', async () => {
    const wire = await service(
      { 'GET /api/v1/watchlists': listsOf({ id: 1, name: 'One', symbols: ['KO', 'AAPL'] }, { id: 'b', name: 'Two', symbols: ['AAPL'] }) },
      () => json(200, { KO: { price: 60.5, change_pct: -0.25, exchange: 'NYSE' }, AAPL: { price: 190.123, change_pct: 1.5, exchange: 'NASDAQ' } }),
    );
    renderPage();
    await waitFor(() => expect(cells(rowOf('Two', 'AAPL'))[1]).toHaveTextContent('$190.12'));
    expect(quoteRequests(wire)).toEqual(['KO,AAPL']);
    expect(cells(rowOf('One', 'AAPL')).map((c) => c.textContent)).toEqual(['AAPL', '$190.12', '+1.50%', 'NASDAQ']);
    expect(cells(rowOf('Two', 'AAPL')).map((c) => c.textContent)).toEqual(['AAPL', '$190.12', '+1.50%', 'NASDAQ']);
  });

  it.each([
    { quote: { price: 0 }, price: '…', change: '', cls: 'up', exchange: '' },
    { quote: { price: 0, error: 'no_quote' }, price: '—', change: '', cls: 'up', exchange: '' },
    { quote: { error: 'unsupported_exchange', exchange: 'LSE' }, price: '—', change: '', cls: 'up', exchange: 'unsupported' },
    { quote: { price: 12, change_pct: 0, exchange: 'NYSE' }, price: '$12.00', change: '+0.00%', cls: 'up', exchange: 'NYSE' },
    { quote: { price: 12, change_pct: -1.234 }, price: '$12.00', change: '-1.23%', cls: 'down', exchange: '' },
    { quote: undefined, price: '…', change: '', cls: 'up', exchange: '' },
  ])('a quote of $quote shows $price, "$change" ($cls) and "$exchange"', async ({ quote, price, change, cls, exchange }) => {
    await service({ 'GET /api/v1/watchlists': listsOf({ id: 1, name: 'One', symbols: ['X', 'Y'] }) }, () =>
      json(200, { Y: { price: 1 }, ...(quote ? { X: quote } : {}) }),
    );
    renderPage();
    await waitFor(() => expect(cells(rowOf('One', 'Y'))[1]).toHaveTextContent('$1.00'));
    const [, p, c, e] = cells(rowOf('One', 'X'));
    expect([p!.textContent, c!.textContent, e!.textContent]).toEqual([price, change, exchange]);
    expect(c).toHaveClass(cls);
  });

  it('a ticker named like an object property has no quote until the service gives one', async () => {
    await service({ 'GET /api/v1/watchlists': listsOf({ id: 1, name: 'One', symbols: ['constructor', 'KO'] }) }, () => json(200, { KO: { price: 2 } }));
    renderPage();
    await waitFor(() => expect(cells(rowOf('One', 'KO'))[1]).toHaveTextContent('$2.00'));
    expect(cells(rowOf('One', 'constructor')).map((c) => c.textContent)).toEqual(['constructor', '…', '', '']);
  });

  it('tickers travel percent-encoded in the quote query, with literal commas between them', async () => {
    const wire = await service({ 'GET /api/v1/watchlists': listsOf({ id: 1, name: 'One', symbols: ['A&B', 'C D', 'E,F'] }) });
    renderPage();
    await waitFor(() => expect(quoteRequests(wire)).toEqual(['A%26B,C%20D,E%2CF']));
  });

  it('with no lists it says so and asks for no quotes', async () => {
    const wire = await service({ 'GET /api/v1/watchlists': listsOf() });
    renderPage();
    expect(await screen.findByText('No watchlists yet. Create one below.')).toHaveClass('card', 'muted');
    expect(road(wire)).toEqual(['GET /api/v1/watchlists']);
  });

  it('clicking a stock opens it', async () => {
    await service({ 'GET /api/v1/watchlists': listsOf({ id: 1, name: 'One', symbols: ['KO'] }) });
    const { open } = renderPage();
    await userEvent.click(await screen.findByText('KO'));
    expect(open).toHaveBeenCalledWith('KO');
  });

  it('service texts stay text', async () => {
    await service({ 'GET /api/v1/watchlists': listsOf({ id: 1, name: '<b>bold</b>', symbols: [] }) });
    renderPage();
    expect(await screen.findByRole('heading', { name: '<b>bold</b>' })).toBeInTheDocument();
  });
});

describe('failed loads', () => {
  it.each<[string, RouteHandler, string]>([
    ['a refusal', () => json(503, { detail: 'Lists are down' }), 'Lists are down'],
    ['an empty answer', () => new Response('', { status: 200 }), 'The service sent an answer this app cannot read.'],
    ['an object in place of the lists', () => json(200, { lists: [] }), 'The service sent an answer this app cannot read.'],
    ['a list without its id', () => json(200, [{ id: 1, name: 'Tech', symbols: ['MSFT'] }, { name: 'no id' }]), 'The service sent an answer this app cannot read.'],
    ['a ticker that is not a text', () => json(200, [{ id: 1, name: 'Tech', symbols: ['MSFT', 7] }]), 'The service sent an answer this app cannot read.'],
  ])('a first load answered with %s shows the error, never "no watchlists", and keeps the form', async (_, answer, shown) => {
    await service({ 'GET /api/v1/watchlists': answer });
    renderPage();
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    expect(screen.queryByText('No watchlists yet. Create one below.')).toBeNull();
    await userEvent.type(screen.getByRole('textbox', { name: 'Watchlist name' }), 'Kept');
    expect(screen.getByRole('textbox', { name: 'Watchlist name' })).toHaveValue('Kept');
  });

  it('when only the quotes fail, the lists show with "…" prices and the error', async () => {
    await service({ 'GET /api/v1/watchlists': listsOf({ id: 1, name: 'One', symbols: ['KO'] }) }, () => json(502, { detail: 'Quotes are down' }));
    renderPage();
    expect(await screen.findByRole('alert')).toHaveTextContent('Quotes are down');
    expect(cells(rowOf('One', 'KO'))[1]).toHaveTextContent('…');
  });
});

describe('polling', () => {
  beforeEach(() => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
  });

  it('loads every 30 seconds, ignores a failed poll, and stops when the page is left', async () => {
    let listCalls = 0;
    const wire = await service(
      {
        'GET /api/v1/watchlists': () => (++listCalls === 2 ? json(500, { detail: 'Hiccup' }) : json(200, [{ id: 1, name: 'One', symbols: ['KO'] }])),
      },
      () => json(200, { KO: { price: 5 } }),
    );
    const { unmount } = renderPage();
    await waitFor(() => expect(cells(rowOf('One', 'KO'))[1]).toHaveTextContent('$5.00'));
    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    expect(listCalls).toBe(2);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(cells(rowOf('One', 'KO'))[1]).toHaveTextContent('$5.00');
    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    expect(road(wire).filter((r) => r === 'GET /api/v1/watchlists')).toHaveLength(3);
    unmount();
    const sent = wire.calls.length;
    await act(async () => vi.advanceTimersByTimeAsync(120_000));
    expect(wire.calls).toHaveLength(sent);
  });

  it('a slow poll answering after a newer reload does not bring back a deleted list', async () => {
    const slow = deferred<Response>();
    let listCalls = 0;
    const both = [{ id: 1, name: 'Keep', symbols: [] }, { id: 2, name: 'Gone', symbols: [] }];
    await service({
      'GET /api/v1/watchlists': () => {
        listCalls += 1;
        if (listCalls === 1) return json(200, both);
        if (listCalls === 2) return slow.promise;
        return json(200, [both[0]]);
      },
      'DELETE /api/v1/watchlists/2': () => json(204),
    });
    renderPage();
    await screen.findByRole('region', { name: 'Gone' });
    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    expect(listCalls).toBe(2);
    await userEvent.click(within(card('Gone')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByRole('region', { name: 'Gone' })).not.toBeInTheDocument());
    await act(async () => slow.resolve(json(200, both)));
    expect(screen.queryByRole('region', { name: 'Gone' })).not.toBeInTheDocument();
    expect(card('Keep')).toBeInTheDocument();
  });
});

describe('creating and deleting', () => {
  const nameField = () => screen.getByRole<HTMLInputElement>('textbox', { name: 'Watchlist name' });
  const symbolsField = () => screen.getByRole<HTMLInputElement>('textbox', { name: 'Symbols' });

  it('sends the typed tickers as typed, empties the fields and reloads', async () => {
    let lists: Watchlist[] = [];
    const wire = await service({
      'GET /api/v1/watchlists': () => json(200, lists),
      'POST /api/v1/watchlists': (call) => {
        lists = [{ id: 7, ...(call.body as Omit<Watchlist, 'id'>) }];
        return json(201, lists[0]);
      },
    });
    renderPage();
    await screen.findByText('No watchlists yet. Create one below.');
    await userEvent.type(nameField(), 'Tech ');
    await userEvent.type(symbolsField(), ' aapl, msft  msft,,ko ');
    await userEvent.click(screen.getByRole('button', { name: 'Create' }));
    await screen.findByRole('region', { name: 'Tech' });
    expect(wire.calls.find((c) => c.method === 'POST')?.body).toEqual({ name: 'Tech ', symbols: ['aapl', 'msft', 'msft', 'ko'] });
    expect([nameField().value, symbolsField().value]).toEqual(['', '']);
    expect(road(wire).slice(1)).toEqual(['POST /api/v1/watchlists', 'GET /api/v1/watchlists', `GET ${QUOTES_PREFIX}aapl,msft,ko`]);
  });

  it('an empty Symbols field sends an empty list; an empty Name sends nothing', async () => {
    const wire = await service({ 'GET /api/v1/watchlists': listsOf(), 'POST /api/v1/watchlists': () => json(201, { id: 1, name: 'Empty', symbols: [] }) });
    renderPage();
    await screen.findByText('No watchlists yet. Create one below.');
    await userEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(wire.calls.filter((c) => c.method === 'POST')).toEqual([]);
    await userEvent.type(nameField(), 'Empty');
    await userEvent.click(screen.getByRole('button', { name: 'Create' }));
    await waitFor(() => expect(wire.calls.find((c) => c.method === 'POST')?.body).toEqual({ name: 'Empty', symbols: [] }));
  });

  it('a refused create shows the service sentence and keeps what was typed', async () => {
    await service({
      'GET /api/v1/watchlists': listsOf(),
      'POST /api/v1/watchlists': () => json(422, { detail: 'Not a stock ticker: A/B.' }),
    });
    renderPage();
    await screen.findByText('No watchlists yet. Create one below.');
    await userEvent.type(nameField(), 'Mine');
    await userEvent.type(symbolsField(), 'A/B');
    await userEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Not a stock ticker: A/B.');
    expect([nameField().value, symbolsField().value]).toEqual(['Mine', 'A/B']);
  });

  it.each<[string, RouteHandler]>([
    ['an empty answer', () => new Response('', { status: 200 })],
    ['an answer that is not a list', () => json(201, { ok: true })],
  ])('a create answered with %s is not reported as created and keeps what was typed', async (_, answer) => {
    await service({ 'GET /api/v1/watchlists': listsOf(), 'POST /api/v1/watchlists': answer });
    renderPage();
    await screen.findByText('No watchlists yet. Create one below.');
    await userEvent.type(nameField(), 'Mine');
    await userEvent.type(symbolsField(), 'AAPL');
    await userEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The service sent an answer this app cannot read.');
    expect(screen.queryByText('Watchlist created.')).not.toBeInTheDocument();
    expect([nameField().value, symbolsField().value]).toEqual(['Mine', 'AAPL']);
  });

  it('a create that succeeded is reported as created even when the reload after it fails', async () => {
    let listCalls = 0;
    await service({
      'GET /api/v1/watchlists': () => (++listCalls === 1 ? json(200, []) : json(503, { detail: 'Lists are down' })),
      'POST /api/v1/watchlists': () => json(201, { id: 1, name: 'Mine', symbols: [] }),
    });
    renderPage();
    await screen.findByText('No watchlists yet. Create one below.');
    await userEvent.type(nameField(), 'Mine');
    await userEvent.click(screen.getByRole('button', { name: 'Create' }));
    await waitFor(() => expect(screen.getAllByRole('alert')).toHaveLength(2));
    const [created, failed] = screen.getAllByRole('alert');
    expect(created).toHaveTextContent('Watchlist created.');
    expect(created).toHaveClass('alert', 'ok');
    expect(failed).toHaveTextContent('Lists are down');
    expect(failed).toHaveClass('alert', 'err');
    expect(nameField().value).toBe('');
  });

  it('a double click on Create sends one list', async () => {
    const posted = deferred<Response>();
    const wire = await service({ 'GET /api/v1/watchlists': listsOf(), 'POST /api/v1/watchlists': () => posted.promise });
    renderPage();
    await screen.findByText('No watchlists yet. Create one below.');
    await userEvent.type(nameField(), 'Mine');
    await userEvent.dblClick(screen.getByRole('button', { name: 'Create' }));
    await act(async () => posted.resolve(json(201, {})));
    expect(wire.calls.filter((c) => c.method === 'POST')).toHaveLength(1);
  });

  it('deletes through the percent-encoded id and drops the list after the reload', async () => {
    let lists: Watchlist[] = [{ id: 'a/b', name: 'Odd id', symbols: [] }];
    const wire = await service({
      'GET /api/v1/watchlists': () => json(200, lists),
      'DELETE /api/v1/watchlists/a%2Fb': () => {
        lists = [];
        return json(204);
      },
    });
    renderPage();
    await userEvent.click(within(await screen.findByRole('region', { name: 'Odd id' })).getByRole('button', { name: 'Delete' }));
    await screen.findByText('No watchlists yet. Create one below.');
    expect(road(wire)).toEqual(['GET /api/v1/watchlists', 'DELETE /api/v1/watchlists/a%2Fb', 'GET /api/v1/watchlists']);
  });

  it('a failed delete leaves the list and shows the error, which the next action clears', async () => {
    let deletes = 0;
    await service({
      'GET /api/v1/watchlists': listsOf({ id: 3, name: 'Stays', symbols: [] }),
      'DELETE /api/v1/watchlists/3': () => (++deletes === 1 ? json(500, { detail: 'Could not delete.' }) : json(204)),
    });
    renderPage();
    const deleteButton = within(await screen.findByRole('region', { name: 'Stays' })).getByRole('button', { name: 'Delete' });
    await userEvent.click(deleteButton);
    expect(await screen.findByRole('alert')).toHaveTextContent('Could not delete.');
    expect(card('Stays')).toBeInTheDocument();
    await userEvent.click(deleteButton);
    await waitFor(() => expect(screen.queryByRole('alert')).not.toBeInTheDocument());
  });
});

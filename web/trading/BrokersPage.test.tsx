import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BrokerCatalogEntry, BrokerConnection } from '../../contract';
import { brokerConnection, signedInMe } from '../testing/records';
import { fakeService, json, stubFetch, text, type RecordedWire, type RouteHandler } from '../testing/wire';
import { BrokersPage } from './BrokersPage';

const LIST = 'GET /api/v1/brokerages';
const CATALOG = 'GET /api/v1/brokerages/catalog';

const conn = brokerConnection;

const ALPACA: BrokerCatalogEntry = {
  id: 'alpaca',
  name: 'Alpaca',
  status: 'supported',
  how: 'Keys you create at Alpaca.',
  why: 'Commission-free.',
  auth: 'API key',
  region: 'US',
  assets: ['US stocks', 'ETFs'],
  order_types: ['market', 'limit'],
  practice: true,
  verified: 'practice orders.',
  approval: 'none.',
  get_keys: 'Dashboard > API Keys.',
  providers: ['alpaca_paper', 'alpaca_live'],
};

let wire: RecordedWire;

function serve(routes: Record<string, RouteHandler>) {
  wire = stubFetch(fakeService({ [LIST]: () => json(200, []), [CATALOG]: () => json(200, []), ...routes }));
}

/** Answers the list from a changing value, as the service would after each action. */
function serveList(initial: BrokerConnection[], routes: Record<string, RouteHandler> = {}) {
  const state = { list: initial };
  serve({ [LIST]: () => json(200, state.list), ...routes });
  return state;
}

const listLoads = () => wire.calls.filter((c) => `${c.method} ${c.path}` === LIST).length;
const card = (name: string) => screen.getByRole('region', { name });

function showPage(live = false) {
  render(<BrokersPage me={signedInMe({ live_brokers: live })} />);
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the connected accounts', () => {
  it('lists active broker accounts only, and the empty card when none is left', async () => {
    serve({
      [LIST]: () =>
        json(200, [
          conn({ id: 'p', label: 'Practice', provider: 'paper' }),
          conn({ id: 'gone', label: 'Old', status: 'revoked' }),
          conn({ id: 'c1', label: 'Kept' }),
        ]),
    });
    showPage();
    expect(await screen.findByRole('region', { name: 'Kept' })).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: 'Practice' })).toBeNull();
    expect(screen.queryByRole('region', { name: 'Old' })).toBeNull();
    expect(screen.queryByText('Nothing connected yet. Pick a broker below.')).toBeNull();
  });

  it('shows the empty card when only the practice account exists', async () => {
    serve({ [LIST]: () => json(200, [conn({ provider: 'paper' })]) });
    showPage();
    expect(await screen.findByText('Nothing connected yet. Pick a broker below.')).toHaveClass('card', 'empty');
  });

  it.each([
    ['view only', { can_trade: false, real_money: true, provider: 'public_readonly' }, ['real money', 'Real account, view only'], ['Disconnect'], []],
    ['tradable, not authorised', {}, ['practice', 'Practice account (fake money)'], ['Let the bot trade', 'Disconnect'], []],
    [
      'authorised',
      { trade_enabled: true, max_order_value: 5000, daily_notional_cap: 25000 },
      ['practice', 'Practice account (fake money)', 'bot may trade'],
      ['Stop the bot trading', 'Disconnect'],
      ['Caps: up to $5,000.00 per order and $25,000.00 per day.'],
    ],
    [
      'in its cooling-off',
      { real_money: true, provider: 'alpaca_live', trade_enabled: true, trading_pending: true, trading_active_from: new Date(2099, 0, 1, 9, 5).toISOString(), max_order_value: 1000, daily_notional_cap: null },
      ['real money', 'Real account, the bot may trade', 'cooling-off: bot starts Jan 1, 2099 09:05 AM'],
      ['Stop the bot trading', 'Disconnect'],
      [
        'Safety delay: the bot cannot place orders on this real-money account until the time above. You were emailed. Press "Stop the bot trading" if this was not you.',
        'Caps: up to $1,000.00 per order and $0.00 per day.',
      ],
    ],
    [
      'authorised, with no caps in the record',
      { trade_enabled: true, max_order_value: undefined, daily_notional_cap: undefined },
      ['practice', 'Practice account (fake money)', 'bot may trade'],
      ['Stop the bot trading', 'Disconnect'],
      ['Caps: up to $0.00 per order and $0.00 per day.'],
    ],
  ])('a connection %s', async (_case, changes, chips, buttons, lines) => {
    serve({ [LIST]: () => json(200, [conn(changes)]) });
    showPage();
    const shown = await screen.findByRole('region', { name: 'My Alpaca' });
    expect([...shown.querySelectorAll('.chip')].map((c) => c.textContent)).toEqual(chips);
    expect(within(shown).getAllByRole('button').map((b) => b.textContent)).toEqual(buttons);
    for (const line of lines) expect(within(shown).getByText(line)).toBeInTheDocument();
    if (lines.length === 0) expect(within(shown).queryByText(/^Caps:/)).toBeNull();
    expect(within(shown).getByText('key …ABCD')).toHaveClass('muted');
  });

  it('a failed load shows the service sentence, never "nothing connected"; a failed catalogue says nothing', async () => {
    serve({ [LIST]: () => json(503, { detail: 'Broker service unavailable' }), [CATALOG]: () => json(500, { detail: 'x' }) });
    showPage();
    expect(await screen.findByRole('alert')).toHaveTextContent('Broker service unavailable');
    expect(screen.getAllByRole('alert')).toHaveLength(1);
    expect(screen.queryByText('Nothing connected yet. Pick a broker below.')).toBeNull();
  });

  it.each([
    ['not a list', () => json(200, { detail: 'odd' })],
    ['an empty 200 body', () => text(200, '', 'application/json')],
  ])('an answer that is %s is a clear failure, not a blank page nor "nothing connected"', async (_case, answer) => {
    serve({ [LIST]: answer });
    showPage();
    expect(await screen.findByRole('alert')).toHaveTextContent('The service sent an answer this app cannot read.');
    expect(screen.queryByText('Nothing connected yet. Pick a broker below.')).toBeNull();
  });
});

describe('stopping the bot and disconnecting', () => {
  it('stopping tells the person and reloads the list', async () => {
    const state = serveList([conn({ id: 'a/b', trade_enabled: true, max_order_value: 1, daily_notional_cap: 1 })], {
      'POST /api/v1/brokerages/a%2Fb/revoke-trading': () => {
        state.list = [conn({ id: 'a/b' })];
        return json(200, state.list[0]);
      },
    });
    showPage();
    await userEvent.click(await screen.findByRole('button', { name: 'Stop the bot trading' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The bot can no longer trade on this broker. Open positions were not sold.');
    expect(await within(card('My Alpaca')).findByRole('button', { name: 'Let the bot trade' })).toBeInTheDocument();
    expect(listLoads()).toBe(2);
  });

  it('a failed stop keeps the list as it was and says why', async () => {
    serveList([conn({ trade_enabled: true })], {
      'POST /api/v1/brokerages/c1/revoke-trading': () => json(409, { detail: { error: 'connection_unavailable' } }),
    });
    showPage();
    await userEvent.click(await screen.findByRole('button', { name: 'Stop the bot trading' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('That broker connection is not available. Reconnect it.');
    expect(within(card('My Alpaca')).getByText('bot may trade')).toBeInTheDocument();
    expect(listLoads()).toBe(1);
  });

  it('when the reload after a stop fails, its error replaces the success', async () => {
    let loads = 0;
    serve({
      [LIST]: () => (++loads === 1 ? json(200, [conn({ trade_enabled: true })]) : json(500, { detail: 'List is down' })),
      'POST /api/v1/brokerages/c1/revoke-trading': () => json(200, conn()),
    });
    showPage();
    await userEvent.click(await screen.findByRole('button', { name: 'Stop the bot trading' }));
    await vi.waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('List is down'));
    expect(screen.getByRole('alert')).toHaveClass('err');
  });

  it('declining the disconnect question sends nothing', async () => {
    serveList([conn()]);
    const ask = vi.spyOn(window, 'confirm').mockReturnValue(false);
    showPage();
    await userEvent.click(await screen.findByRole('button', { name: 'Disconnect' }));
    expect(ask).toHaveBeenCalledWith('Disconnect My Alpaca? Its stored keys are wiped and its bots are paused.');
    expect(wire.calls.filter((c) => c.method !== 'GET')).toEqual([]);
    expect(card('My Alpaca')).toBeInTheDocument();
  });

  it('a confirmed disconnect deletes the connection and reloads, without a notice', async () => {
    const state = serveList([conn()], {
      'DELETE /api/v1/brokerages/c1': () => {
        state.list = [];
        return json(204);
      },
    });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    showPage();
    await userEvent.click(await screen.findByRole('button', { name: 'Disconnect' }));
    expect(await screen.findByText('Nothing connected yet. Pick a broker below.')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('the catalogue', () => {
  it('shows a supported broker whole, with its chips in order and a Connect button', async () => {
    serve({ [CATALOG]: () => json(200, [ALPACA]) });
    showPage();
    const shown = await screen.findByRole('region', { name: 'Alpaca' });
    expect(shown).not.toHaveClass('dim');
    expect([...shown.querySelectorAll('.chip')].map((c) => c.textContent)).toEqual([
      'supported',
      'API key',
      'US',
      'US stocks',
      'ETFs',
      'market orders',
      'limit orders',
      'practice account available',
    ]);
    expect(shown).toHaveTextContent('Checked so far: practice orders.');
    expect(shown).toHaveTextContent('Approval: none.');
    expect(within(shown).getByText('Get keys: Dashboard > API Keys.')).toHaveClass('fine');
    expect(within(shown).getByRole('button', { name: 'Connect' })).toBeInTheDocument();
  });

  it.each([
    ['planned', 'planned'],
    ['not_in_scope', 'out of scope'],
    ['gone', 'not possible'],
  ])('a %s broker is dimmed, reads %j and cannot be connected', async (status, chip) => {
    serve({ [CATALOG]: () => json(200, [{ ...ALPACA, status }]) });
    showPage();
    const shown = await screen.findByRole('region', { name: 'Alpaca' });
    expect(shown).toHaveClass('dim');
    expect(shown.querySelector('.chip')?.textContent).toBe(chip);
    expect(within(shown).queryByRole('button')).toBeNull();
    expect(within(shown).queryByText(/^Get keys/)).toBeNull();
  });

  it('has no chip row without auth and assets, even with a region, order types and practice', async () => {
    serve({ [CATALOG]: () => json(200, [{ id: 'x', name: 'X', status: 'supported', how: 'How', region: 'EU', order_types: ['market'], practice: false }]) });
    showPage();
    const shown = await screen.findByRole('region', { name: 'X' });
    expect([...shown.querySelectorAll('.chip')].map((c) => c.textContent)).toEqual(['supported']);
  });
});

describe('connecting and authorising from the page', () => {
  it('Connect clears the notice and opens the dialog; success closes it, tells the person and reloads', async () => {
    const state = serveList([], {
      [CATALOG]: () => json(200, [ALPACA]),
      'POST /api/v1/brokerages': () => {
        state.list = [conn()];
        return json(201, state.list[0]);
      },
    });
    showPage();
    await userEvent.click(await within(await screen.findByRole('region', { name: 'Alpaca' })).findByRole('button', { name: 'Connect' }));
    const dialog = screen.getByRole('dialog', { name: 'Connect Alpaca' });
    await userEvent.type(within(dialog).getByLabelText('API key id'), 'PK1');
    await userEvent.type(within(dialog).getByLabelText('API secret'), 'sec');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Connect' }));

    expect(await screen.findByRole('alert')).toHaveTextContent('Connected. Your keys are encrypted on the server.');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(await screen.findByRole('region', { name: 'My Alpaca' })).toBeInTheDocument();
  });

  it('closing the connect dialog drops what was typed', async () => {
    serve({ [CATALOG]: () => json(200, [ALPACA]) });
    showPage();
    const connect = await within(await screen.findByRole('region', { name: 'Alpaca' })).findByRole('button', { name: 'Connect' });
    await userEvent.click(connect);
    await userEvent.type(screen.getByLabelText('API secret'), 'typed secret');
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await userEvent.click(connect);
    expect(screen.getByLabelText<HTMLInputElement>('API secret').value).toBe('');
  });

  it('a successful authorisation tells the person; a failed reload after it says nothing more', async () => {
    let loads = 0;
    serve({
      [LIST]: () => (++loads === 1 ? json(200, [conn()]) : json(500, { detail: 'List is down' })),
      'POST /api/v1/brokerages/c1/authorize-trading': () => json(200, conn({ trade_enabled: true })),
    });
    showPage();
    await userEvent.click(await screen.findByRole('button', { name: 'Let the bot trade' }));
    await userEvent.type(screen.getByLabelText('Type AUTHORIZE My Alpaca to confirm'), 'AUTHORIZE My Alpaca');
    await userEvent.click(screen.getByRole('button', { name: 'Authorize' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The bot may now trade on this broker, within your caps. You can stop it any time.',
    );
    await vi.waitFor(() => expect(loads).toBe(2));
    expect(screen.getByRole('alert')).toHaveClass('ok');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

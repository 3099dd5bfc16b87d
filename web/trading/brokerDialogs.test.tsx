import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BrokerCatalogEntry } from '../../contract';
import { setStepUpHandler } from '../core/api';
import { deferred, fakeService, json, stubFetch, type RecordedWire, type RouteHandler } from '../testing/wire';
import { brokerConnection } from '../testing/records';
import { AuthorizeTradingDialog } from './AuthorizeTradingDialog';
import { ConnectBrokerDialog } from './ConnectBrokerDialog';

const ALPACA: BrokerCatalogEntry = {
  id: 'alpaca',
  name: 'Alpaca',
  status: 'supported',
  how: 'API keys',
  providers: ['alpaca_live', 'alpaca_paper'],
};

const CONN = brokerConnection({ id: 'c/1' });

let wire: RecordedWire;
const serve = (routes: Record<string, RouteHandler>) => {
  wire = stubFetch(fakeService(routes));
};
const posts = () => wire.calls.filter((c) => c.method === 'POST');

afterEach(() => {
  setStepUpHandler(null);
  vi.unstubAllGlobals();
});

function showConnect(item = ALPACA, live = false) {
  const onClose = vi.fn();
  const onDone = vi.fn();
  render(<ConnectBrokerDialog item={item} live={live} onClose={onClose} onDone={onDone} />);
  const dialog = screen.getByRole('dialog', { name: `Connect ${item.name}` });
  return { dialog, onClose, onDone };
}

const accountType = () => screen.getByLabelText<HTMLSelectElement>('Account type');

describe('connecting a broker', () => {
  it('offers real-money types switched off with a note, preselecting the first that can be chosen', () => {
    serve({});
    showConnect();
    const options = within(accountType()).getAllByRole<HTMLOptionElement>('option');
    expect(options.map((o) => [o.textContent, o.disabled])).toEqual([
      ['Real account, the bot may trade (switched off on this server)', true],
      ['Practice account (fake money)', false],
    ]);
    expect(accountType().value).toBe('alpaca_paper');
    expect(screen.queryByText(/^Real money\. The bot can lose it\./)).toBeNull();
  });

  it('warns about real money while a real-money type is chosen on a server that allows it', async () => {
    serve({});
    showConnect(ALPACA, true);
    expect(accountType().value).toBe('alpaca_live');
    expect(screen.getByText(/^Real money\. The bot can lose it\./)).toHaveClass('alert', 'warn');
    await userEvent.selectOptions(accountType(), 'alpaca_paper');
    expect(screen.queryByText(/^Real money\. The bot can lose it\./)).toBeNull();
  });

  it('asks for the broker keys masked and unremembered, and sends them with the label and type', async () => {
    serve({ 'POST /api/v1/brokerages': () => json(201, CONN) });
    const { onDone } = showConnect();
    const keyId = screen.getByLabelText<HTMLInputElement>('API key id');
    const secret = screen.getByLabelText<HTMLInputElement>('API secret');
    expect([keyId.type, secret.type]).toEqual(['text', 'password']);
    expect([keyId.autocomplete, secret.autocomplete]).toEqual(['off', 'off']);
    expect(screen.getByLabelText<HTMLInputElement>('Label').value).toBe('My Alpaca account');

    await userEvent.type(keyId, 'PK123');
    await userEvent.type(secret, ' s3cr3t ');
    await userEvent.click(screen.getByRole('button', { name: 'Connect' }));

    expect(posts().map((c) => c.body)).toEqual([
      { provider: 'alpaca_paper', label: 'My Alpaca account', credentials: { key_id: 'PK123', secret: ' s3cr3t ' } },
    ]);
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it('sends an empty set of keys for a broker that needs none', async () => {
    serve({ 'POST /api/v1/brokerages': () => json(201, CONN) });
    const { onDone } = showConnect({ id: 'newbroker', name: 'New', status: 'supported', how: '', providers: ['newbroker_paper'] });
    await userEvent.click(screen.getByRole('button', { name: 'Connect' }));
    expect(posts()[0]?.body).toEqual({ provider: 'newbroker_paper', label: 'My New account', credentials: {} });
    expect(onDone).toHaveBeenCalled();
  });

  it('sends nothing while a key is missing', async () => {
    serve({});
    showConnect();
    await userEvent.type(screen.getByLabelText('API key id'), 'PK123');
    await userEvent.click(screen.getByRole('button', { name: 'Connect' }));
    expect(posts()).toEqual([]);
  });

  it('is busy while the request is out, and a second press sends nothing more', async () => {
    const answer = deferred<Response>();
    serve({ 'POST /api/v1/brokerages': () => answer.promise });
    const { onDone } = showConnect({ ...ALPACA, id: 'x' });
    await userEvent.click(screen.getByRole('button', { name: 'Connect' }));
    const busy = screen.getByRole('button', { name: 'Connecting...' });
    expect(busy).toBeDisabled();
    await userEvent.click(busy);
    answer.resolve(json(201, CONN));
    await vi.waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(posts()).toHaveLength(1);
  });

  it('a cancelled confirmation shows "Cancelled" and keeps everything typed', async () => {
    serve({ 'POST /api/v1/brokerages': () => json(403, { detail: { error: 'step_up_required' } }) });
    setStepUpHandler(() => Promise.reject(new Error('Cancelled')));
    const { onDone } = showConnect();
    await userEvent.clear(screen.getByLabelText('Label'));
    await userEvent.type(screen.getByLabelText('Label'), 'Mine');
    await userEvent.type(screen.getByLabelText('API key id'), 'PK123');
    await userEvent.type(screen.getByLabelText('API secret'), 'shh');
    await userEvent.click(screen.getByRole('button', { name: 'Connect' }));

    expect(await screen.findByRole('alert')).toHaveTextContent('Cancelled');
    expect(screen.getByLabelText<HTMLInputElement>('Label').value).toBe('Mine');
    expect(screen.getByLabelText<HTMLInputElement>('API key id').value).toBe('PK123');
    expect(screen.getByLabelText<HTMLInputElement>('API secret').value).toBe('shh');
    expect(screen.getByRole('button', { name: 'Connect' })).toBeEnabled();
    expect(onDone).not.toHaveBeenCalled();
  });

  it('shows a refusal inside the dialog and clears it on the next try', async () => {
    const answers = [json(403, { detail: { error: 'live_trading_disabled' } }), json(201, CONN)];
    serve({ 'POST /api/v1/brokerages': () => answers.shift() ?? json(500, {}) });
    const { onDone } = showConnect({ ...ALPACA, id: 'x' });
    await userEvent.click(screen.getByRole('button', { name: 'Connect' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Real-money trading is switched off on this server.');
    await userEvent.click(screen.getByRole('button', { name: 'Connect' }));
    await vi.waitFor(() => expect(onDone).toHaveBeenCalled());
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

function showAuthorize(conn = CONN) {
  const onClose = vi.fn();
  const onDone = vi.fn();
  render(<AuthorizeTradingDialog conn={conn} onClose={onClose} onDone={onDone} />);
  return { dialog: screen.getByRole('dialog', { name: 'Authorize the bot' }), onClose, onDone };
}

const perOrder = () => screen.getByLabelText<HTMLInputElement>('Max per order ($)');
const perDay = () => screen.getByLabelText<HTMLInputElement>('Max per day ($)');
const phraseField = () => screen.getByLabelText<HTMLInputElement>('Type AUTHORIZE My Alpaca to confirm');
const authorizeButton = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Authorize' });

async function retype(field: HTMLInputElement, text: string) {
  await userEvent.clear(field);
  if (text) await userEvent.type(field, text);
}

describe('authorising the bot', () => {
  it.each([
    ['a practice account', false, '5000', '25000', 'This is a practice account: fake money only.', 'info'],
    ['a real-money account', true, '1000', '5000', 'This is a real-money account.', 'err'],
  ])('%s starts with its own caps and warning', (_case, realMoney, order, day, warning, kind) => {
    serve({});
    showAuthorize({ ...CONN, real_money: realMoney });
    expect([perOrder().value, perDay().value]).toEqual([order, day]);
    expect(screen.getByText(warning).closest('.alert')).toHaveClass(kind);
    expect(screen.getByRole('heading', { name: 'Let the bot trade on My Alpaca' })).toBeInTheDocument();
  });

  it.each([
    ['authorize My Alpaca', false],
    ['AUTHORIZE My Alpac', false],
    ['AUTHORIZE My Alpaca', true],
    ['  AUTHORIZE My Alpaca  ', true],
  ])('typing %j enables the button: %s', async (typed, enabled) => {
    serve({});
    showAuthorize();
    expect(authorizeButton()).toBeDisabled();
    await userEvent.type(phraseField(), typed);
    expect(authorizeButton().disabled).toBe(!enabled);
    expect(phraseField().autocomplete).toBe('off');
  });

  it.each([
    ['AUTHORIZE My Alpaca', '2500', '25000'],
    [' AUTHORIZE My Alpaca ', '1', '250000'],
    ['   AUTHORIZE My Alpaca', '25000', '30000'],
    ['AUTHORIZE My Alpaca  ', '1000', '1'],
  ])('typing %j sends it exactly so, with the caps %s and %s as numbers', async (typed, order, day) => {
    serve({ 'POST /api/v1/brokerages/c%2F1/authorize-trading': () => json(200, { ...CONN, trade_enabled: true }) });
    const { onDone } = showAuthorize();
    await retype(perOrder(), order);
    await retype(perDay(), day);
    await userEvent.type(phraseField(), typed);
    await userEvent.click(authorizeButton());
    expect(posts().map((c) => [c.path, c.body])).toEqual([
      [
        '/api/v1/brokerages/c%2F1/authorize-trading',
        { max_order_value: Number(order), daily_notional_cap: Number(day), confirm: typed },
      ],
    ]);
    await vi.waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
  });

  describe.each([
    ['practice', false],
    ['real-money', true],
  ])('on a %s account', (_kind, realMoney) => {
    it.each([
      ['per order', '25001', perOrder],
      ['per order', '0', perOrder],
      ['per order', '10.5', perOrder],
      ['per order', '', perOrder],
      ['per day', '250001', perDay],
      ['per day', '0', perDay],
      ['per day', '99.99', perDay],
    ])('a cap %s of %j is not sent', async (_case, text, field) => {
      serve({});
      showAuthorize({ ...CONN, real_money: realMoney });
      await retype(field(), text);
      await userEvent.type(phraseField(), 'AUTHORIZE My Alpaca');
      await userEvent.click(authorizeButton());
      expect(posts()).toEqual([]);
    });

    it.each([
      ['per order', '25000', perOrder],
      ['per order', '1', perOrder],
      ['per day', '250000', perDay],
      ['per day', '1', perDay],
    ])('a whole-dollar cap %s of %j at the bound is sent', async (_case, text, field) => {
      serve({ 'POST /api/v1/brokerages/c%2F1/authorize-trading': () => json(200, CONN) });
      showAuthorize({ ...CONN, real_money: realMoney });
      await retype(field(), text);
      await userEvent.type(phraseField(), 'AUTHORIZE My Alpaca');
      await userEvent.click(authorizeButton());
      expect((posts()[0]?.body as Record<string, unknown>)[field === perOrder ? 'max_order_value' : 'daily_notional_cap']).toBe(Number(text));
    });
  });

  it('a phrase the service refuses shows the phrase it expects and keeps the dialog', async () => {
    serve({
      'POST /api/v1/brokerages/c%2F1/authorize-trading': () =>
        json(400, { detail: { error: 'confirmation_mismatch', type_exactly: 'AUTHORIZE My Alpaca' } }),
    });
    const { onDone } = showAuthorize();
    await userEvent.type(phraseField(), 'AUTHORIZE My Alpaca');
    await userEvent.click(authorizeButton());
    expect(await screen.findByRole('alert')).toHaveTextContent('Type exactly: AUTHORIZE My Alpaca');
    expect(phraseField().value).toBe('AUTHORIZE My Alpaca');
    expect(onDone).not.toHaveBeenCalled();
  });

  it('two presses in the same moment send one authorization', async () => {
    const answer = deferred<Response>();
    serve({ 'POST /api/v1/brokerages/c%2F1/authorize-trading': () => answer.promise });
    const { onDone } = showAuthorize({ ...CONN, real_money: true });
    await userEvent.type(phraseField(), 'AUTHORIZE My Alpaca');
    const form = authorizeButton().closest('form') as HTMLFormElement;
    act(() => {
      fireEvent.submit(form);
      fireEvent.submit(form);
    });
    answer.resolve(json(200, { ...CONN, trade_enabled: true }));
    await vi.waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(posts()).toHaveLength(1);
  });

  it('Cancel only closes', async () => {
    serve({});
    const { onClose, onDone } = showAuthorize();
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onDone).not.toHaveBeenCalled();
    expect(wire.calls).toEqual([]);
  });
});

import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, apiRequest } from '../core/api';
import type { RiskLimits } from '../../contract';
import { fakeApiRequests, type ApiRoute } from '../testing/fakeApi';
import { storedRiskLimits } from '../testing/records';
import { deferred } from '../testing/wire';
import { RiskLimitsPanel } from './RiskLimitsPanel';

vi.mock('../core/api', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../core/api')>();
  return { ...actual, apiRequest: vi.fn() };
});

const stored = storedRiskLimits();

const field = (label: string) => screen.getByLabelText<HTMLInputElement>(label);
const saveButton = () => screen.getByRole('button', { name: 'Save limits' });

async function renderPanel(routes: Record<string, ApiRoute>) {
  const sent = fakeApiRequests(apiRequest, { 'GET /api/v1/risk': () => stored, ...routes });
  render(<RiskLimitsPanel />);
  await waitFor(() => expect(field('Max order value ($)').value).toBe('25000'));
  return sent;
}

async function retype(label: string, text: string) {
  await userEvent.clear(field(label));
  await userEvent.type(field(label), text);
}

beforeEach(() => {
  vi.mocked(apiRequest).mockReset();
});

describe('risk limits form', () => {
  it('saves decimals, symbols as typed and pdt_guard as loaded, then refills from the answer', async () => {
    const sent = await renderPanel({
      'PUT /api/v1/risk': (body) => ({ ...(body as RiskLimits), max_order_value: 20000, kill_switch: false }),
    });
    await retype('Stop new buys after daily loss (%)', '2.5');
    expect(field('Stop new buys after daily loss (%)').validity.valid).toBe(true);
    await userEvent.type(field('Approved symbols (blank = any stock)'), ' aapl,, MSFT  nvda ');
    await userEvent.click(saveButton());

    expect(await screen.findByRole('alert')).toHaveTextContent('Risk limits saved.');
    expect(sent.find((r) => r.method === 'PUT')?.body).toEqual({
      max_order_value: 25000,
      max_daily_loss_pct: 2.5,
      max_exposure_pct: 80,
      max_open_positions: 10,
      max_strategy_allocation_pct: 25,
      window_start: '09:45',
      window_end: '15:45',
      approved_symbols: ['aapl', 'MSFT', 'nvda'],
      pdt_guard: false,
    });
    expect(field('Max order value ($)').value).toBe('20000');
    expect(field('Approved symbols (blank = any stock)').value).toBe('aapl, MSFT, nvda');
  });

  it('saving an untouched record with no approved symbols sends null', async () => {
    const sent = await renderPanel({ 'PUT /api/v1/risk': () => stored });
    await userEvent.click(saveButton());
    await screen.findByText('Risk limits saved.');
    expect(sent.find((r) => r.method === 'PUT')?.body).toMatchObject({ approved_symbols: null });
  });

  it('an empty required field stops the save before anything is sent', async () => {
    const sent = await renderPanel({});
    await userEvent.clear(field('Max open positions'));
    await userEvent.click(saveButton());
    expect(sent.map((r) => r.method)).toEqual(['GET']);
  });

  it('a refusal shows the service messages joined and keeps what was typed', async () => {
    await renderPanel({
      'PUT /api/v1/risk': () => {
        throw new ApiError(422, [{ msg: 'max_exposure_pct must be at most 100' }, { msg: 'window_end is before start' }]);
      },
    });
    await retype('Max total exposure (% of equity)', '250');
    await userEvent.click(saveButton());
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'max_exposure_pct must be at most 100; window_end is before start',
    );
    expect(field('Max total exposure (% of equity)').value).toBe('250');
  });

  it('a failed load leaves the kill switch hidden and the form empty', async () => {
    fakeApiRequests(apiRequest, {
      'GET /api/v1/risk': () => {
        throw new ApiError(503, 'Risk engine unavailable');
      },
    });
    render(<RiskLimitsPanel />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Risk engine unavailable');
    expect(screen.queryByRole('heading', { name: /Kill switch/ })).not.toBeInTheDocument();
    expect(field('Max order value ($)').value).toBe('');
  });
});

describe('kill switch', () => {
  it.each([
    [false, 'Kill switch: off', 'STOP new orders', false],
    [true, 'Kill switch: ON', 'Release', true],
  ])('a record with kill_switch %s reads %j and offers %j', async (on, heading, button, danger) => {
    fakeApiRequests(apiRequest, { 'GET /api/v1/risk': () => ({ ...stored, kill_switch: on }) });
    render(<RiskLimitsPanel />);
    await screen.findByRole('heading', { name: heading });
    expect(screen.getByRole('button', { name: button })).toBeInTheDocument();
    expect(screen.getByRole('region', { name: 'Kill switch' }).classList.contains('danger')).toBe(danger);
  });

  it('pulling it replaces unsaved edits with the answer, and releasing turns it back off', async () => {
    const sent = await renderPanel({
      'POST /api/v1/risk/kill-switch': () => ({ ...stored, kill_switch: true }),
      'POST /api/v1/risk/kill-switch/release': () => ({ ...stored, kill_switch: false }),
    });
    await retype('Max order value ($)', '99999');
    await userEvent.click(screen.getByRole('button', { name: 'STOP new orders' }));
    await screen.findByRole('heading', { name: 'Kill switch: ON' });
    expect(field('Max order value ($)').value).toBe('25000');

    await userEvent.click(screen.getByRole('button', { name: 'Release' }));
    await screen.findByRole('heading', { name: 'Kill switch: off' });
    expect(sent.filter((r) => r.method === 'POST').map((r) => [r.path, r.body])).toEqual([
      ['/api/v1/risk/kill-switch', undefined],
      ['/api/v1/risk/kill-switch/release', undefined],
    ]);
  });

  it('a cancelled release shows "Cancelled" and the switch stays on', async () => {
    fakeApiRequests(apiRequest, {
      'GET /api/v1/risk': () => ({ ...stored, kill_switch: true }),
      'POST /api/v1/risk/kill-switch/release': () => {
        throw new Error('Cancelled');
      },
    });
    render(<RiskLimitsPanel />);
    await userEvent.click(await screen.findByRole('button', { name: 'Release' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Cancelled');
    expect(screen.getByRole('heading', { name: 'Kill switch: ON' })).toBeInTheDocument();
  });
});

describe('overlapping actions', () => {
  it('a save answered after a later kill-switch pull does not bring back the old state', async () => {
    const heldSave = deferred<RiskLimits>();
    await renderPanel({
      'PUT /api/v1/risk': () => heldSave.promise,
      'POST /api/v1/risk/kill-switch': () => ({ ...stored, kill_switch: true }),
    });
    await userEvent.click(saveButton());
    await userEvent.click(screen.getByRole('button', { name: 'STOP new orders' }));
    await screen.findByRole('heading', { name: 'Kill switch: ON' });

    heldSave.resolve({ ...stored, max_order_value: 1, kill_switch: false });
    await screen.findByText('Risk limits saved.');
    expect(screen.getByRole('heading', { name: 'Kill switch: ON' })).toBeInTheDocument();
    expect(field('Max order value ($)').value).toBe('25000');
  });

  it('an earlier action still counts when the later one fails', async () => {
    const heldPull = deferred<RiskLimits>();
    await renderPanel({
      'POST /api/v1/risk/kill-switch': () => heldPull.promise,
      'PUT /api/v1/risk': () => {
        throw new Error('Cancelled');
      },
    });
    await userEvent.click(screen.getByRole('button', { name: 'STOP new orders' }));
    await userEvent.click(saveButton());
    await screen.findByText('Cancelled');

    heldPull.resolve({ ...stored, kill_switch: true });
    expect(await screen.findByRole('heading', { name: 'Kill switch: ON' })).toBeInTheDocument();
  });
});

import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { RiskLimits } from '../../contract';
import { StepUpDialog } from '../identity/StepUpDialog';
import { storedRiskLimits } from '../testing/records';
import { signedInService } from '../testing/signedIn';
import { deferred, json, text, type RecordedWire, type RouteHandler } from '../testing/wire';
import { RiskLimitsPanel } from './RiskLimitsPanel';

const stored = storedRiskLimits();
const stepUpChallenge = () => json(403, { detail: { error: 'step_up_required' } });

const field = (label: string) => screen.getByLabelText<HTMLInputElement>(label);
const saveButton = () => screen.getByRole('button', { name: 'Save limits' });

async function renderPanel(routes: Record<string, RouteHandler>): Promise<RecordedWire> {
  const wire = signedInService({ 'GET /api/v1/risk': () => json(200, stored), ...routes });
  render(<RiskLimitsPanel />);
  await waitFor(() => expect(field('Max order value ($)').value).toBe('25000'));
  return wire;
}

/** The person cancels the real "Confirm it's you" dialog when the service asks for it. */
async function cancelWhenAsked() {
  await userEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
}

async function retype(label: string, text: string) {
  await userEvent.clear(field(label));
  await userEvent.type(field(label), text);
}

describe('risk limits form', () => {
  it('saves decimals, symbols as typed and pdt_guard as loaded, then refills from the answer', async () => {
    const wire = await renderPanel({
      'PUT /api/v1/risk': (call) => json(200, { ...(call.body as RiskLimits), max_order_value: 20000, kill_switch: false }),
    });
    await retype('Stop new buys after daily loss (%)', '2.5');
    expect(field('Stop new buys after daily loss (%)').validity.valid).toBe(true);
    await userEvent.type(field('Approved symbols (blank = any stock)'), ' aapl,, MSFT  nvda ');
    await userEvent.click(saveButton());

    expect(await screen.findByRole('alert')).toHaveTextContent('Risk limits saved.');
    expect(wire.calls.find((c) => c.method === 'PUT')?.body).toEqual({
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
    const wire = await renderPanel({ 'PUT /api/v1/risk': () => json(200, stored) });
    await userEvent.click(saveButton());
    await screen.findByText('Risk limits saved.');
    expect(wire.calls.find((c) => c.method === 'PUT')?.body).toMatchObject({ approved_symbols: null });
  });

  it('an empty required field stops the save before anything is sent', async () => {
    const wire = await renderPanel({});
    await userEvent.clear(field('Max open positions'));
    await userEvent.click(saveButton());
    expect(wire.road()).toEqual(['GET /api/v1/risk']);
  });

  it('a refusal shows the service messages joined and keeps what was typed', async () => {
    await renderPanel({
      'PUT /api/v1/risk': () =>
        json(422, { detail: [{ msg: 'max_exposure_pct must be at most 100' }, { msg: 'window_end is before start' }] }),
    });
    await retype('Max total exposure (% of equity)', '250');
    await userEvent.click(saveButton());
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'max_exposure_pct must be at most 100; window_end is before start',
    );
    expect(field('Max total exposure (% of equity)').value).toBe('250');
  });

  it.each<[string, RouteHandler, string]>([
    ['a refusal', () => json(503, { detail: 'Risk engine unavailable' }), 'Risk engine unavailable'],
    ['an empty answer', () => text(200, '', 'application/json'), 'The service sent an answer this app cannot read.'],
    ['a record without its numbers', () => json(200, { ...stored, max_order_value: null }), 'The service sent an answer this app cannot read.'],
    ['a lost connection', () => new TypeError('Failed to fetch'), 'Failed to fetch'],
  ])('after %s the form can be typed in but saves nothing over the stored limits', async (_, answer, shown) => {
    const wire = signedInService({ 'GET /api/v1/risk': answer, 'PUT /api/v1/risk': () => json(200, stored) });
    render(<RiskLimitsPanel />);
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    expect(screen.queryByRole('heading', { name: /Kill switch/ })).not.toBeInTheDocument();
    expect(field('Max order value ($)').value).toBe('');

    // As a new user would: fill every required field and press save, then press Enter.
    const filled: [string, string][] = [
      ['Max order value ($)', '500'],
      ['Stop new buys after daily loss (%)', '2'],
      ['Max total exposure (% of equity)', '50'],
      ['Max open positions', '3'],
      ['Max per-strategy allocation (%)', '10'],
      ['Trading window start (NY)', '09:30'],
      ['Trading window end (NY)', '16:00'],
    ];
    for (const [label, value] of filled) await retype(label, value);
    expect(field('Max order value ($)').value).toBe('500');
    expect(saveButton()).toBeDisabled();
    await userEvent.click(saveButton());
    await userEvent.type(field('Max open positions'), '{Enter}');
    expect(wire.calls.filter((c) => c.method === 'PUT')).toEqual([]);
    expect(field('Max order value ($)').value).toBe('500');
  });
});

describe('kill switch', () => {
  it.each([
    [false, 'Kill switch: off', 'STOP new orders', false],
    [true, 'Kill switch: ON', 'Release', true],
  ])('a record with kill_switch %s reads %j and offers %j', async (on, heading, button, danger) => {
    signedInService({ 'GET /api/v1/risk': () => json(200, { ...stored, kill_switch: on }) });
    render(<RiskLimitsPanel />);
    await screen.findByRole('heading', { name: heading });
    expect(screen.getByRole('button', { name: button })).toBeInTheDocument();
    expect(screen.getByRole('region', { name: 'Kill switch' }).classList.contains('danger')).toBe(danger);
  });

  it('pulling it replaces unsaved edits with the answer, and releasing turns it back off', async () => {
    const wire = await renderPanel({
      'POST /api/v1/risk/kill-switch': () => json(200, { ...stored, kill_switch: true }),
      'POST /api/v1/risk/kill-switch/release': () => json(200, { ...stored, kill_switch: false }),
    });
    await retype('Max order value ($)', '99999');
    await userEvent.click(screen.getByRole('button', { name: 'STOP new orders' }));
    await screen.findByRole('heading', { name: 'Kill switch: ON' });
    expect(field('Max order value ($)').value).toBe('25000');

    await userEvent.click(screen.getByRole('button', { name: 'Release' }));
    await screen.findByRole('heading', { name: 'Kill switch: off' });
    expect(wire.calls.filter((c) => c.method === 'POST').map((c) => [c.path, c.body])).toEqual([
      ['/api/v1/risk/kill-switch', null],
      ['/api/v1/risk/kill-switch/release', null],
    ]);
  });

  it('a cancelled release shows "Cancelled" and the switch stays on', async () => {
    signedInService({
      'GET /api/v1/risk': () => json(200, { ...stored, kill_switch: true }),
      'POST /api/v1/risk/kill-switch/release': stepUpChallenge,
    });
    render(
      <>
        <StepUpDialog />
        <RiskLimitsPanel />
      </>,
    );
    await userEvent.click(await screen.findByRole('button', { name: 'Release' }));
    await cancelWhenAsked();
    expect(await screen.findByRole('alert')).toHaveTextContent('Cancelled');
    expect(screen.getByRole('heading', { name: 'Kill switch: ON' })).toBeInTheDocument();
  });
});

describe('overlapping actions', () => {
  it('a save answered after a later kill-switch pull does not bring back the old state', async () => {
    const heldSave = deferred<Response>();
    await renderPanel({
      'PUT /api/v1/risk': () => heldSave.promise,
      'POST /api/v1/risk/kill-switch': () => json(200, { ...stored, kill_switch: true }),
    });
    await userEvent.click(saveButton());
    await userEvent.click(screen.getByRole('button', { name: 'STOP new orders' }));
    await screen.findByRole('heading', { name: 'Kill switch: ON' });

    heldSave.resolve(json(200, { ...stored, max_order_value: 1, kill_switch: false }));
    await screen.findByText('Risk limits saved.');
    expect(screen.getByRole('heading', { name: 'Kill switch: ON' })).toBeInTheDocument();
    expect(field('Max order value ($)').value).toBe('25000');
  });

  it('an earlier action still counts when the later one fails', async () => {
    const heldPull = deferred<Response>();
    signedInService({
      'GET /api/v1/risk': () => json(200, stored),
      'POST /api/v1/risk/kill-switch': () => heldPull.promise,
      'PUT /api/v1/risk': stepUpChallenge,
    });
    render(
      <>
        <StepUpDialog />
        <RiskLimitsPanel />
      </>,
    );
    await waitFor(() => expect(field('Max order value ($)').value).toBe('25000'));
    await userEvent.click(screen.getByRole('button', { name: 'STOP new orders' }));
    await userEvent.click(saveButton());
    await cancelWhenAsked();
    await screen.findByText('Cancelled');

    heldPull.resolve(json(200, { ...stored, kill_switch: true }));
    expect(await screen.findByRole('heading', { name: 'Kill switch: ON' })).toBeInTheDocument();
  });
});

import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { CoreReasoning, DecisionLogEntry } from '../../contract';
import { signedInService } from '../testing/signedIn';
import { json, text } from '../testing/wire';
import { DecisionLogView } from './DecisionLogView';

const LOG_ROUTE = 'GET /api/v1/quant/decisions?limit=300';
const EMPTY_TEXT = 'No decisions yet. They appear once an active strategy has been evaluated on a trading day.';

const REASONING: CoreReasoning = {
  layers: [
    { layer: 'Long trend', passed: true, detail: 'close above its 200-day average' },
    { layer: 'Timing', passed: false, detail: 'RSI 78' },
  ],
  factors: { trend: { value: 0.4, weight: 0.35 } },
  entry: false,
  exit: false,
};

function entry(changes: Partial<DecisionLogEntry> = {}): DecisionLogEntry {
  return { id: 'd1', ts: '2026-03-04T20:05:00Z', symbol: 'AAPL', action: 'enter', mode: 'paper', proposal: {}, risk: {}, inputs: {}, ...changes };
}

function renderLog(answer: () => Response) {
  const wire = signedInService({ [LOG_ROUTE]: answer });
  render(<DecisionLogView />);
  return wire;
}

const bodyRows = () => screen.getAllByRole('row').slice(1);
const cells = (row: HTMLElement) => within(row).getAllByRole('cell');

describe('decision log', () => {
  it('lists the service order with every column filled from the entry', async () => {
    renderLog(() =>
      json(200, [
        entry({ id: 1, symbol: 'MSFT', proposal: { side: 'buy', qty: 12, price: '187.5', stop: 180.2 }, risk: { approved: true }, order_state: 'filled' }),
        entry({ id: 2, action: 'exit', proposal: { side: 'sell', qty: 3 }, risk: { approved: false, reasons: ['max_open_positions', 'sector_limit_hit'] }, mode: 'live' }),
        entry({ id: 3, action: 'skip', risk: { note: 'no entry signal' } }),
        entry({ id: 4, action: 'skip' }),
      ]),
    );
    await screen.findByRole('table');
    expect(screen.getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['Time', 'Symbol', 'Action', 'Proposal', 'Risk engine', 'Order', 'Mode']);
    const [first, second, third, fourth] = bodyRows();
    expect(cells(first!).slice(1).map((c) => c.textContent)).toEqual(['MSFT', 'enter', 'buy 12 @ 187.50, stop 180.2', 'approved', 'filled', 'paper']);
    expect(cells(first!)[0]?.textContent).toBe(new Date('2026-03-04T20:05:00Z').toLocaleString());
    expect(within(first!).getByText('MSFT').tagName).toBe('B');
    expect(within(first!).getByText('enter')).toHaveClass('chip', 'ok');
    expect(within(first!).getByText('approved')).toHaveClass('up');
    expect(within(first!).getByText('paper')).toHaveClass('chip', 'paper');

    expect(within(second!).getByText('exit')).toHaveClass('chip', 'warnc');
    expect(within(second!).getByText('rejected: max open positions, sector limit hit')).toHaveClass('down');
    expect(within(second!).getByText('none')).toHaveClass('muted');

    expect(within(third!).getByText('skip').className).toBe('chip');
    expect(within(third!).getByText('no entry signal')).toHaveClass('muted');
    expect(within(third!).getByText('n/a')).toHaveClass('muted');
    expect(cells(fourth!)[3]?.textContent).toBe('none');
  });

  it('the filter is on at start, exact and case-sensitive, and switching it off shows every word', async () => {
    const wire = renderLog(() =>
      json(200, [entry({ id: 1, action: 'Enter' }), entry({ id: 2, action: 'hold' }), entry({ id: 3, action: 'skip' })]),
    );
    await screen.findByRole('table');
    const box = screen.getByRole('checkbox', { name: 'Only entries, exits and skips' });
    expect(box).toBeChecked();
    expect(bodyRows().map((r) => cells(r)[2]?.textContent)).toEqual(['skip']);
    await userEvent.click(box);
    expect(bodyRows().map((r) => cells(r)[2]?.textContent)).toEqual(['Enter', 'hold', 'skip']);
    expect(screen.getByText('hold').className).toBe('chip');
    expect(wire.road()).toEqual([LOG_ROUTE]);
  });

  it('says there are no decisions when the filter hides every entry', async () => {
    renderLog(() => json(200, [entry({ action: 'hold' })]));
    expect(await screen.findByText(EMPTY_TEXT)).toHaveClass('empty');
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
  });

  it.each([
    ['a refusal', () => json(500, { detail: 'The log is unavailable.' }), 'The log is unavailable.'],
    ['an empty 200 answer', () => text(200, '', 'application/json'), 'The service sent an answer this app cannot read.'],
    ['an answer that is not a list', () => json(200, { detail: 'odd' }), 'The service sent an answer this app cannot read.'],
  ])('a load ending in %s shows the error alone: no table and no empty-state text', async (_case, answer, sentence) => {
    renderLog(answer);
    const error = await screen.findByText(sentence);
    expect(error).toHaveClass('alert', 'err');
    expect(screen.queryByText(EMPTY_TEXT)).not.toBeInTheDocument();
    expect(screen.queryByRole('table')).not.toBeInTheDocument();
  });

  it('a click opens one detail row beneath its entry with the layers and the inputs in order', async () => {
    renderLog(() =>
      json(200, [
        entry({ id: 1, symbol: 'AAPL', inputs: { close_price: 187.5, reasoning: REASONING, trend_ok: true, note: null }, order_id: 'ord-9' }),
        entry({ id: 2, symbol: 'MSFT', inputs: { a_b: 1.5 } }),
      ]),
    );
    await screen.findByRole('table');
    await userEvent.click(screen.getByText('AAPL'));
    const rows = screen.getAllByRole('row');
    expect(rows).toHaveLength(4);
    const detail = rows[2]!;
    expect(cells(detail)[0]).toHaveAttribute('colspan', '7');
    expect(within(detail).getByText('1. Long trend')).toBeInTheDocument();
    expect(within(detail).getByText('3. Risk engine')).toBeInTheDocument();
    expect(within(detail).getByText('Inputs: close price = 187.5 · trend ok = true · note = null · order ord-9')).toHaveClass('fine');

    // Opening another closes the first; the second has no reasoning and no order.
    await userEvent.click(screen.getByText('MSFT'));
    expect(screen.queryByText('1. Long trend')).not.toBeInTheDocument();
    expect(screen.getByText('Inputs: a b = 1.5')).toBeInTheDocument();
    expect(document.querySelector('.layer')).toBeNull();

    await userEvent.click(screen.getByText('MSFT'));
    expect(screen.getAllByRole('row')).toHaveLength(3);
  });
});

import { describe, expect, it } from 'vitest';
import type { DecisionLogEntry } from '../../contract';
import { inputsLine, proposalText, riskVerdict, shownEntries } from './decisions';

function entry(changes: Partial<DecisionLogEntry> = {}): DecisionLogEntry {
  return { id: 1, ts: '2026-03-04T20:05:00Z', symbol: 'AAPL', action: 'enter', mode: 'paper', proposal: {}, risk: {}, inputs: {}, ...changes };
}

describe('decision log cells', () => {
  it.each<[string, DecisionLogEntry['proposal'], string | null]>([
    ['side, quantity, price and stop', { side: 'buy', qty: 12, price: 187.5, stop: 180.2 }, 'buy 12 @ 187.50, stop 180.2'],
    ['a price sent as numeric text', { side: 'buy', qty: 3, price: '187.5' }, 'buy 3 @ 187.50'],
    ['a price that is not a number', { side: 'sell', qty: 3, price: 'market' }, 'sell 3 @ market'],
    ['side without price and stop', { side: 'sell', qty: 5 }, 'sell 5 '],
    ['no side', { qty: 5, price: 10 }, null],
    ['an empty side', { side: '', qty: 5 }, null],
  ])('a proposal with %s', (_case, proposal, text) => {
    expect(proposalText(proposal)).toBe(text);
  });

  it.each<[string, DecisionLogEntry['risk'], string, string]>([
    ['no verdict', { note: 'no entry signal' }, 'n/a', 'muted'],
    ['approval', { approved: true }, 'approved', 'up'],
    ['a rejection with reasons', { approved: false, reasons: ['a_b', 'c_d_e'] }, 'rejected: a b, c d e', 'down'],
    ['a null verdict', { approved: null }, 'rejected: ', 'down'],
  ])('the risk engine with %s', (_case, risk, text, cls) => {
    expect(riskVerdict(risk)).toEqual({ text, cls });
  });

  it('the inputs line keeps the map order, leaves out the reasoning and ends with the order', () => {
    const withOrder = entry({
      inputs: { a_b: 1.5, reasoning: { layers: [], factors: {}, entry: false, exit: false }, c: true, d: null, e_f_g: 'x' },
      order_id: 7,
    });
    expect(inputsLine(withOrder)).toBe('Inputs: a b = 1.5 · c = true · d = null · e f g = x · order 7');
    expect(inputsLine(entry({ inputs: { a: 1 } }))).toBe('Inputs: a = 1');
  });

  it('the filter lists only the exact words enter, exit and skip', () => {
    const list = ['enter', 'exit', 'skip', 'Enter', 'SKIP', 'hold', ' exit'].map((action, id) => entry({ id, action }));
    expect(shownEntries(list, true).map((e) => e.action)).toEqual(['enter', 'exit', 'skip']);
    expect(shownEntries(list, false)).toEqual(list);
    expect(shownEntries(null, true)).toEqual([]);
  });
});

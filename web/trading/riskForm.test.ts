import { describe, expect, it } from 'vitest';
import type { RiskLimits } from '../../contract';
import { EMPTY_RISK_FORM, formFromLimits, limitsFromForm, splitSymbols } from './riskForm';

const record: RiskLimits = {
  max_order_value: 25000,
  max_daily_loss_pct: 2.5,
  max_exposure_pct: 80,
  max_open_positions: 10,
  max_strategy_allocation_pct: 33.75,
  window_start: '09:45',
  window_end: '15:45:30',
  approved_symbols: ['AAPL', 'MSFT'],
  pdt_guard: false,
  kill_switch: true,
};

describe('risk form', () => {
  it('holds numbers in their shortest text, times as sent and symbols joined', () => {
    expect(formFromLimits(record)).toEqual({
      max_order_value: '25000',
      max_daily_loss_pct: '2.5',
      max_exposure_pct: '80',
      max_open_positions: '10',
      max_strategy_allocation_pct: '33.75',
      window_start: '09:45',
      window_end: '15:45:30',
      approved_symbols: 'AAPL, MSFT',
    });
  });

  it.each([null, []])('approved_symbols %j in gives an empty field and null out', (symbols) => {
    const form = formFromLimits({ ...record, approved_symbols: symbols });
    expect(form.approved_symbols).toBe('');
    expect(limitsFromForm(form, record).approved_symbols).toBeNull();
  });

  it('sends symbols as typed: split at commas and blanks, case and duplicates kept', () => {
    expect(splitSymbols(' aapl,, MSFT  nvda ')).toEqual(['aapl', 'MSFT', 'nvda']);
    expect(splitSymbols('aapl aapl')).toEqual(['aapl', 'aapl']);
  });

  it.each([
    ['kept false as loaded', { ...record, pdt_guard: false }, false],
    ['kept true as loaded', { ...record, pdt_guard: true }, true],
    ['true when the record has none', { ...record, pdt_guard: undefined }, true],
    ['true when nothing was loaded', null, true],
  ])('pdt_guard is %s', (_case, loaded, expected) => {
    const form = loaded ? formFromLimits(loaded) : EMPTY_RISK_FORM;
    expect(limitsFromForm(form, loaded).pdt_guard).toBe(expected);
  });

  it('sends the members in order, numbers as numbers, and never the kill switch', () => {
    const body = limitsFromForm(formFromLimits(record), record);
    expect(Object.keys(body)).toEqual([
      'max_order_value',
      'max_daily_loss_pct',
      'max_exposure_pct',
      'max_open_positions',
      'max_strategy_allocation_pct',
      'window_start',
      'window_end',
      'approved_symbols',
      'pdt_guard',
    ]);
    expect(body).toMatchObject({ max_daily_loss_pct: 2.5, max_strategy_allocation_pct: 33.75, window_end: '15:45:30' });
  });
});

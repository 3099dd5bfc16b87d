import type { RiskLimits, RiskLimitsUpdate } from '../../contract';

/** The risk form holds every field as the text of its control. */
export interface RiskForm {
  max_order_value: string;
  max_daily_loss_pct: string;
  max_exposure_pct: string;
  max_open_positions: string;
  max_strategy_allocation_pct: string;
  window_start: string;
  window_end: string;
  approved_symbols: string;
}

export const EMPTY_RISK_FORM: RiskForm = {
  max_order_value: '',
  max_daily_loss_pct: '',
  max_exposure_pct: '',
  max_open_positions: '',
  max_strategy_allocation_pct: '',
  window_start: '',
  window_end: '',
  approved_symbols: '',
};

function numberText(value: number | null | undefined): string {
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
}

export function formFromLimits(limits: RiskLimits): RiskForm {
  return {
    max_order_value: numberText(limits.max_order_value),
    max_daily_loss_pct: numberText(limits.max_daily_loss_pct),
    max_exposure_pct: numberText(limits.max_exposure_pct),
    max_open_positions: numberText(limits.max_open_positions),
    max_strategy_allocation_pct: numberText(limits.max_strategy_allocation_pct),
    window_start: limits.window_start ?? '',
    window_end: limits.window_end ?? '',
    approved_symbols: limits.approved_symbols?.join(', ') ?? '',
  };
}

/** Symbols as typed, split at commas and blanks: no change of case, duplicates kept. */
export function splitSymbols(text: string): string[] {
  return text.split(/[\s,]+/).filter((piece) => piece !== '');
}

/** The body of a save; `pdt_guard` goes back as loaded and the kill switch never goes at all. */
export function limitsFromForm(form: RiskForm, loaded: RiskLimits | null): RiskLimitsUpdate {
  const symbols = splitSymbols(form.approved_symbols);
  return {
    max_order_value: Number(form.max_order_value),
    max_daily_loss_pct: Number(form.max_daily_loss_pct),
    max_exposure_pct: Number(form.max_exposure_pct),
    max_open_positions: Number(form.max_open_positions),
    max_strategy_allocation_pct: Number(form.max_strategy_allocation_pct),
    window_start: form.window_start,
    window_end: form.window_end,
    approved_symbols: symbols.length > 0 ? symbols : null,
    pdt_guard: loaded?.pdt_guard ?? true,
  };
}

import type { RiskLimits, RiskLimitsUpdate } from '../../contract';
import { UnreadableAnswer } from '../core/api';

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
    approved_symbols: Array.isArray(limits.approved_symbols) ? limits.approved_symbols.join(', ') : '',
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

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/**
 * The stored limits, or a failure when the answer is not a record of them: an odd answer must not
 * fill the form with blanks that a save would then write over the real limits.
 */
export function readRiskLimits(answer: unknown): RiskLimits {
  const r = answer as Partial<Record<keyof RiskLimits, unknown>> | null;
  const readable =
    typeof r === 'object' &&
    r !== null &&
    isNumber(r.max_order_value) &&
    isNumber(r.max_daily_loss_pct) &&
    isNumber(r.max_exposure_pct) &&
    isNumber(r.max_open_positions) &&
    isNumber(r.max_strategy_allocation_pct) &&
    typeof r.window_start === 'string' &&
    typeof r.window_end === 'string' &&
    (r.approved_symbols === null || (Array.isArray(r.approved_symbols) && r.approved_symbols.every((s) => typeof s === 'string'))) &&
    (r.pdt_guard === undefined || typeof r.pdt_guard === 'boolean') &&
    typeof r.kill_switch === 'boolean';
  if (!readable) throw new UnreadableAnswer();
  return answer as RiskLimits;
}

// Service records as page tests start from; a test changes only what it is about.
import type { Me, RiskLimits } from '../../contract';

/** A signed-in person in paper mode, without operator rights, Google-only sign-in or two-factor. */
export function signedInMe(changes: Partial<Me> = {}): Me {
  return {
    email: 'ana@example.com',
    is_admin: false,
    google_only: false,
    paper_mode: true,
    mfa_enabled: false,
    live_brokers: false,
    ...changes,
  };
}

/** Stored limits with no symbol list and the kill switch off. */
export function storedRiskLimits(changes: Partial<RiskLimits> = {}): RiskLimits {
  return {
    max_order_value: 25000,
    max_daily_loss_pct: 3,
    max_exposure_pct: 80,
    max_open_positions: 10,
    max_strategy_allocation_pct: 25,
    window_start: '09:45',
    window_end: '15:45',
    approved_symbols: null,
    pdt_guard: false,
    kill_switch: false,
    ...changes,
  };
}

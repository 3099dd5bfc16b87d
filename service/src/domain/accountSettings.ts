// What the settings features keep per account, in the state's settings slice, and the
// security events they write.
import type { RiskLimits, SecurityEvent } from '../../../contract';
import type { AccountSettings, SettingsState } from '../state/settings';
import { own } from '../state';
import type { Store } from '../store';

export type { AccountSettings, PendingTelegramLink, StoredEvent } from '../state/settings';

export const DEFAULT_RISK_LIMITS: RiskLimits = {
  max_order_value: 5000,
  max_daily_loss_pct: 3,
  max_exposure_pct: 80,
  max_open_positions: 10,
  max_strategy_allocation_pct: 25,
  window_start: '09:45',
  window_end: '15:45',
  approved_symbols: null,
  pdt_guard: true,
  kill_switch: false,
};

const MAX_EVENTS = 500;

export function settingsState(store: Store): SettingsState {
  return store.state.settings;
}

export function accountSettings(store: Store, userId: string): AccountSettings {
  const { accounts } = settingsState(store);
  let settings = own(accounts, userId);
  if (!settings) {
    settings = { allowList: [], risk: { ...DEFAULT_RISK_LIMITS }, chats: [] };
    accounts[userId] = settings;
  }
  return settings;
}

export function recordEvent(store: Store, userId: string, action: string, ip: string | null, nowMs: number): void {
  const { events } = settingsState(store);
  events.unshift({ userId, ts: new Date(nowMs).toISOString(), action, ip });
  events.length = Math.min(events.length, MAX_EVENTS);
}

/** The latest events of one account, newest first, without the owner field. */
export function recentEventsOf(store: Store, userId: string, limit: number): SecurityEvent[] {
  return settingsState(store)
    .events.filter((event) => event.userId === userId)
    .slice(0, limit)
    .map(({ ts, action, ip }) => ({ ts, action, ip }));
}

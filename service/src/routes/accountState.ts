// What the settings features keep per account (allow-list, risk limits, kill switch, linked
// Telegram chats) and the security events they write, beside the accounts of the Store.
import type { RiskLimits, SecurityEvent, TelegramChat } from '../../../contract';
import type { Store } from '../store';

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

export interface AccountSettings {
  allowList: string[];
  risk: RiskLimits;
  chats: TelegramChat[];
}

export interface PendingTelegramLink {
  userId: string;
  created: number;
}

export interface StoredEvent extends SecurityEvent {
  userId: string;
}

interface SettingsState {
  accounts: Map<string, AccountSettings>;
  /** Newest first. */
  events: StoredEvent[];
  /** By one-time link token. */
  links: Map<string, PendingTelegramLink>;
  nextChatId: number;
}

const MAX_EVENTS = 500;
const states = new WeakMap<Store, SettingsState>();

export function settingsState(store: Store): SettingsState {
  let state = states.get(store);
  if (!state) {
    state = { accounts: new Map(), events: [], links: new Map(), nextChatId: 7_000_001 };
    states.set(store, state);
  }
  return state;
}

export function accountSettings(store: Store, userId: string): AccountSettings {
  const { accounts } = settingsState(store);
  let settings = accounts.get(userId);
  if (!settings) {
    settings = { allowList: [], risk: { ...DEFAULT_RISK_LIMITS }, chats: [] };
    accounts.set(userId, settings);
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

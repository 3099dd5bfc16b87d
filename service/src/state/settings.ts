// What the settings features keep per account (allow-list, risk limits, linked Telegram chats),
// the security events they write, and Telegram links waiting to be taken up.
// A slice holds plain JSON data only (objects, arrays, strings, numbers, booleans, null), so the
// whole state can be written to SQLite after each change.
import type { RiskLimits, SecurityEvent, TelegramChat } from '../../../contract';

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

export interface SettingsState {
  /** By account id. */
  accounts: Record<string, AccountSettings>;
  /** Newest first. */
  events: StoredEvent[];
  /** By the SHA-256 of the one-time link token. */
  links: Record<string, PendingTelegramLink>;
  nextChatId: number;
}

export function createSettingsState(): SettingsState {
  return { accounts: {}, events: [], links: {}, nextChatId: 7_000_001 };
}

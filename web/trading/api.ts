// The trading pages' calls to the service: one typed function per route. Paths are written
// here only, and every id goes into its path through `segment`.
import { apiRequest, segment, query } from '../core/api';
import type { RiskLimits, RiskLimitsUpdate, TelegramChat, TelegramLink, TelegramStatus } from '../../contract';

// ---------------------------------------------------------------------------
// Risk limits, kill switch and Telegram approvals.

export function loadRiskLimits(): Promise<RiskLimits> {
  return apiRequest<RiskLimits>('/api/v1/risk');
}

/** Saves the limits (the service asks the person to confirm); the answer is the stored record. */
export function saveRiskLimits(limits: RiskLimitsUpdate): Promise<RiskLimits> {
  return apiRequest<RiskLimits>('/api/v1/risk', { method: 'PUT', body: JSON.stringify(limits) });
}

export function engageKillSwitch(): Promise<RiskLimits> {
  return apiRequest<RiskLimits>('/api/v1/risk/kill-switch', { method: 'POST' });
}

export function releaseKillSwitch(): Promise<RiskLimits> {
  return apiRequest<RiskLimits>('/api/v1/risk/kill-switch/release', { method: 'POST' });
}

export function loadTelegramStatus(): Promise<TelegramStatus> {
  return apiRequest<TelegramStatus>('/api/v1/telegram');
}

/** A one-time link (or command) that connects a Telegram chat to this account. */
export function requestTelegramLink(): Promise<TelegramLink> {
  return apiRequest<TelegramLink>('/api/v1/telegram/link', { method: 'POST' });
}

export async function unlinkTelegramChat(id: TelegramChat['id']): Promise<void> {
  await apiRequest(`/api/v1/telegram/link/${segment(id)}`, { method: 'DELETE' });
}

// ---------------------------------------------------------------------------
// Brokers and the bot's authorisation.

// ---------------------------------------------------------------------------
// Trade approvals.

// ---------------------------------------------------------------------------
// Strategies and the decision log.

// ---------------------------------------------------------------------------
// Home.

// ---------------------------------------------------------------------------
// Holdings.

// ---------------------------------------------------------------------------
// Results.

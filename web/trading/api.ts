// The trading pages' calls to the service: one typed function per route. Paths are written
// here only, and every id goes into its path through `segment`.
import { apiRequest, segment, query } from '../core/api';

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
import type {
  RiskLimits,
  RiskLimitsUpdate,
  TelegramChat,
  TelegramLink,
  TelegramStatus,
  ApprovalResult,
  BrokerCatalogEntry,
  BrokerConnection,
  ConnectBrokerRequest,
  TradingAuthorization,
} from '../../contract';

// ---------------------------------------------------------------------------
// Brokers and the bot's authorisation.

export const loadBrokerConnections = (): Promise<BrokerConnection[]> =>
  apiRequest<BrokerConnection[]>('/api/v1/brokerages');

export const loadBrokerCatalog = (): Promise<BrokerCatalogEntry[]> =>
  apiRequest<BrokerCatalogEntry[]>('/api/v1/brokerages/catalog');

export const connectBroker = (request: ConnectBrokerRequest): Promise<unknown> =>
  apiRequest('/api/v1/brokerages', { method: 'POST', body: JSON.stringify(request) });

export const authorizeTrading = (id: string | number, request: TradingAuthorization): Promise<unknown> =>
  apiRequest(`/api/v1/brokerages/${segment(id)}/authorize-trading`, { method: 'POST', body: JSON.stringify(request) });

export const revokeTrading = (id: string | number): Promise<unknown> =>
  apiRequest(`/api/v1/brokerages/${segment(id)}/revoke-trading`, { method: 'POST' });

export const disconnectBroker = (id: string | number): Promise<unknown> =>
  apiRequest(`/api/v1/brokerages/${segment(id)}`, { method: 'DELETE' });

// ---------------------------------------------------------------------------
// Trade approvals.

export const loadApprovals = (): Promise<unknown> => apiRequest<unknown>('/api/v1/approvals');

export const approveTrade = (id: string | number): Promise<ApprovalResult> =>
  apiRequest<ApprovalResult>(`/api/v1/approvals/${segment(id)}/approve`, { method: 'POST' });

export const rejectTrade = (id: string | number): Promise<unknown> =>
  apiRequest(`/api/v1/approvals/${segment(id)}/reject`, { method: 'POST' });

// ---------------------------------------------------------------------------
// Strategies and the decision log.

// ---------------------------------------------------------------------------
// Home.

// ---------------------------------------------------------------------------
// Holdings.

// ---------------------------------------------------------------------------
// Results.

// The trading pages' calls to the service: one typed function per route. Paths are written
// here only, and every id goes into its path through `segment`.
import { apiRequest, segment, query } from '../core/api';
import type {
  ApprovalResult,
  BrokerCatalogEntry,
  BrokerConnection,
  ConnectBrokerRequest,
  ConnectionPortfolio,
  EngineStatus,
  PerformanceReport,
  PortfolioRisk,
  PracticePortfolio,
  RiskLimits,
  RiskLimitsUpdate,
  TelegramChat,
  TelegramLink,
  TelegramStatus,
  TrackRecord,
  TradingAuthorization,
  Wallet,
} from '../../contract';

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

export function loadEngineStatus(): Promise<EngineStatus> {
  return apiRequest<EngineStatus>('/api/v1/quant/engine');
}

/** Balances and positions of one broker connection. */
export function loadConnectionPortfolio(id: string | number): Promise<ConnectionPortfolio> {
  return apiRequest<ConnectionPortfolio>(`/api/v1/portfolio/connections/${segment(id)}`);
}

// ---------------------------------------------------------------------------
// Holdings.

/** Every connected account's balances, the internal practice account among them. */
export function loadWallet(): Promise<Wallet> {
  return apiRequest<Wallet>('/api/v1/wallet');
}

/** The service's internal practice account (fake money). */
export function loadPracticePortfolio(): Promise<PracticePortfolio> {
  return apiRequest<PracticePortfolio>('/api/v1/quant/portfolio');
}

export function loadPortfolioRisk(): Promise<PortfolioRisk> {
  return apiRequest<PortfolioRisk>('/api/v1/quant/portfolio-risk');
}

// ---------------------------------------------------------------------------
// Results.

/** The measured record; Home draws its equity curve too. */
export function loadPerformance(): Promise<PerformanceReport> {
  return apiRequest<PerformanceReport>('/api/v1/quant/performance');
}

/** How the research signals fared once scored. */
export function loadTrackRecord(): Promise<TrackRecord> {
  return apiRequest<TrackRecord>('/api/v1/research/track-record');
}

// The trading pages' calls to the service: one typed function per route. Paths are written
// here only, and every id goes into its path through `segment`.
import { apiRequest, segment, query } from '../core/api';
import type {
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

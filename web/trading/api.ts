// The trading pages' calls to the service: one typed function per route. Paths are written
// here only, and every id goes into its path through `segment`. Each answer a page draws from is
// read through its record's schema; the answers of actions are not read.
import { apiRead, apiRequest, readIfAny, segment, query } from '../core/api';
import type {
  ActivateOverride,
  ApprovalModeRequest,
  ConnectBrokerRequest,
  CreateStrategyRequest,
  RiskLimitsUpdate,
  TelegramChat,
  TradingAuthorization,
} from '../../contract';
import {
  ApprovalResult,
  BrokerCatalog,
  BrokerCatalogEntry,
  BrokerConnection,
  BrokerConnections,
  ConnectionPortfolio,
  DecisionLog,
  DecisionLogEntry,
  EngineStatus,
  ExecutionQuality,
  PerformanceReport,
  PortfolioRisk,
  PracticePortfolio,
  ReadinessReport,
  RiskLimits,
  RunOnceResult,
  Strategies,
  Strategy,
  StrategyKindList,
  TelegramLink,
  TelegramStatus,
  TrackRecord,
  TradeApproval,
  TradeApprovals,
  Wallet,
} from '../../contract';

// ---------------------------------------------------------------------------
// Risk limits, kill switch and Telegram approvals.

export function loadRiskLimits(): Promise<RiskLimits> {
  return apiRead(RiskLimits, '/api/v1/risk');
}

/** Saves the limits (the service asks the person to confirm); the answer is the stored record. */
export function saveRiskLimits(limits: RiskLimitsUpdate): Promise<RiskLimits> {
  return apiRead(RiskLimits, '/api/v1/risk', { method: 'PUT', body: JSON.stringify(limits) });
}

export function engageKillSwitch(): Promise<RiskLimits> {
  return apiRead(RiskLimits, '/api/v1/risk/kill-switch', { method: 'POST' });
}

export function releaseKillSwitch(): Promise<RiskLimits> {
  return apiRead(RiskLimits, '/api/v1/risk/kill-switch/release', { method: 'POST' });
}

export function loadTelegramStatus(): Promise<TelegramStatus> {
  return apiRead(TelegramStatus, '/api/v1/telegram');
}

/** A one-time link (or command) that connects a Telegram chat to this account. */
export function requestTelegramLink(): Promise<TelegramLink> {
  return apiRead(TelegramLink, '/api/v1/telegram/link', { method: 'POST' });
}

export async function unlinkTelegramChat(id: TelegramChat['id']): Promise<void> {
  await apiRequest(`/api/v1/telegram/link/${segment(id)}`, { method: 'DELETE' });
}

// ---------------------------------------------------------------------------
// Brokers and the bot's authorisation.

export const loadBrokerConnections = (): Promise<BrokerConnection[]> => apiRead(BrokerConnections, '/api/v1/brokerages');

export const loadBrokerCatalog = (): Promise<BrokerCatalogEntry[]> => apiRead(BrokerCatalog, '/api/v1/brokerages/catalog');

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

export const loadApprovals = (): Promise<TradeApproval[]> => apiRead(TradeApprovals, '/api/v1/approvals');

/** What the service did with the order, when it says; the approval stands either way. */
export const approveTrade = async (id: string | number): Promise<ApprovalResult> =>
  readIfAny(ApprovalResult, await apiRequest(`/api/v1/approvals/${segment(id)}/approve`, { method: 'POST' })) ?? {};

export const rejectTrade = (id: string | number): Promise<unknown> =>
  apiRequest(`/api/v1/approvals/${segment(id)}/reject`, { method: 'POST' });

// ---------------------------------------------------------------------------
// Strategies and the decision log.

export const loadStrategyKinds = (): Promise<StrategyKindList> => apiRead(StrategyKindList, '/api/v1/strategies/kinds');

export const loadStrategies = (): Promise<Strategy[]> => apiRead(Strategies, '/api/v1/strategies');

export const createStrategy = (request: CreateStrategyRequest): Promise<unknown> =>
  apiRequest('/api/v1/strategies', { method: 'POST', body: JSON.stringify(request) });

/** Backtest, start or pause: each a bodiless POST named by its action word. */
export type StrategyAction = 'backtest' | 'activate' | 'pause';

export const strategyAction = (id: Strategy['id'], action: StrategyAction): Promise<unknown> =>
  apiRequest(`/api/v1/strategies/${segment(id)}/${action}`, { method: 'POST' });

/** The second start, after the person chose to start on real money before the checks pass. */
export const activateUnproven = (id: Strategy['id']): Promise<unknown> => {
  const body: ActivateOverride = { accept_unproven: true };
  return apiRequest(`/api/v1/strategies/${segment(id)}/activate`, { method: 'POST', body: JSON.stringify(body) });
};

export const setApprovalMode = (id: Strategy['id'], mode: ApprovalModeRequest['mode']): Promise<unknown> => {
  const body: ApprovalModeRequest = { mode };
  return apiRequest(`/api/v1/strategies/${segment(id)}/approval`, { method: 'POST', body: JSON.stringify(body) });
};

export const loadReadiness = (id: Strategy['id']): Promise<ReadinessReport> =>
  apiRead(ReadinessReport, `/api/v1/strategies/${segment(id)}/readiness`);

export const deleteStrategy = (id: Strategy['id']): Promise<unknown> =>
  apiRequest(`/api/v1/strategies/${segment(id)}`, { method: 'DELETE' });

export const runStrategiesOnce = (): Promise<RunOnceResult> => apiRead(RunOnceResult, '/api/v1/strategies/run-once', { method: 'POST' });

export const loadExecutionQuality = (): Promise<ExecutionQuality> =>
  apiRead(ExecutionQuality, `/api/v1/trading/execution-quality${query({ days: 30 })}`);

export const loadDecisionLog = (): Promise<DecisionLogEntry[]> => apiRead(DecisionLog, `/api/v1/quant/decisions${query({ limit: 300 })}`);

// ---------------------------------------------------------------------------
// Home.

export function loadEngineStatus(): Promise<EngineStatus> {
  return apiRead(EngineStatus, '/api/v1/quant/engine');
}

/** Balances and positions of one broker connection. */
export function loadConnectionPortfolio(id: string | number): Promise<ConnectionPortfolio> {
  return apiRead(ConnectionPortfolio, `/api/v1/portfolio/connections/${segment(id)}`);
}

// ---------------------------------------------------------------------------
// Holdings.

/** Every connected account's balances, the internal practice account among them. */
export function loadWallet(): Promise<Wallet> {
  return apiRead(Wallet, '/api/v1/wallet');
}

/** The service's internal practice account (fake money). */
export function loadPracticePortfolio(): Promise<PracticePortfolio> {
  return apiRead(PracticePortfolio, '/api/v1/quant/portfolio');
}

export function loadPortfolioRisk(): Promise<PortfolioRisk> {
  return apiRead(PortfolioRisk, '/api/v1/quant/portfolio-risk');
}

// ---------------------------------------------------------------------------
// Results.

/** The measured record; Home draws its equity curve too. */
export function loadPerformance(): Promise<PerformanceReport> {
  return apiRead(PerformanceReport, '/api/v1/quant/performance');
}

/** How the research signals fared once scored. */
export function loadTrackRecord(): Promise<TrackRecord> {
  return apiRead(TrackRecord, '/api/v1/research/track-record');
}

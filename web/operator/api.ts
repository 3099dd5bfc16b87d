// The operator console's calls to the service: one typed function per route, paths written here only.
import { apiRead, apiRequest } from '../core/api';
import type { XTokenUpdate } from '../../contract';
import { AdminOverview, IntelSourcesStatus, NewsSourcesStatus, SetupChecklist } from '../../contract';

// ---------------------------------------------------------------------------
// Operator console.

export function loadAdminOverview(): Promise<AdminOverview> {
  return apiRead(AdminOverview, '/api/v1/admin/overview');
}

export async function haltTrading(): Promise<void> {
  await apiRequest('/api/v1/admin/trading/halt', { method: 'POST' });
}

/** The service asks for a fresh confirmation first; the client's dialog answers it. */
export async function resumeTrading(): Promise<void> {
  await apiRequest('/api/v1/admin/trading/resume', { method: 'POST' });
}

export function loadSetupChecklist(): Promise<SetupChecklist> {
  return apiRead(SetupChecklist, '/api/v1/admin/setup');
}

export function loadIntelSources(): Promise<IntelSourcesStatus> {
  return apiRead(IntelSourcesStatus, '/api/v1/admin/intel/sources');
}

export function loadNewsSourcesStatus(): Promise<NewsSourcesStatus> {
  return apiRead(NewsSourcesStatus, '/api/v1/admin/news/status');
}

export async function saveXToken(bearerToken: string): Promise<void> {
  const body: XTokenUpdate = { bearer_token: bearerToken };
  await apiRequest('/api/v1/admin/news/x-token', { method: 'PUT', body: JSON.stringify(body) });
}

export async function removeXToken(): Promise<void> {
  await apiRequest('/api/v1/admin/news/x-token', { method: 'DELETE' });
}

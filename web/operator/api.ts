// The operator console's calls to the service: one typed function per route, paths written here only.
import { apiRequest, segment, query } from '../core/api';
import type { AdminOverview, IntelSourcesStatus, NewsSourcesStatus, SetupChecklist, XTokenUpdate } from '../../contract';
import { isAdminOverview, isIntelSourcesStatus, isNewsSourcesStatus, isSetupChecklist, readAnswer } from './answers';

// ---------------------------------------------------------------------------
// Operator console.

export async function loadAdminOverview(): Promise<AdminOverview> {
  return readAnswer(await apiRequest<unknown>('/api/v1/admin/overview'), isAdminOverview);
}

export async function haltTrading(): Promise<void> {
  await apiRequest('/api/v1/admin/trading/halt', { method: 'POST' });
}

/** The service asks for a fresh confirmation first; the client's dialog answers it. */
export async function resumeTrading(): Promise<void> {
  await apiRequest('/api/v1/admin/trading/resume', { method: 'POST' });
}

export async function loadSetupChecklist(): Promise<SetupChecklist> {
  return readAnswer(await apiRequest<unknown>('/api/v1/admin/setup'), isSetupChecklist);
}

export async function loadIntelSources(): Promise<IntelSourcesStatus> {
  return readAnswer(await apiRequest<unknown>('/api/v1/admin/intel/sources'), isIntelSourcesStatus);
}

export async function loadNewsSourcesStatus(): Promise<NewsSourcesStatus> {
  return readAnswer(await apiRequest<unknown>('/api/v1/admin/news/status'), isNewsSourcesStatus);
}

export async function saveXToken(bearerToken: string): Promise<void> {
  const body: XTokenUpdate = { bearer_token: bearerToken };
  await apiRequest('/api/v1/admin/news/x-token', { method: 'PUT', body: JSON.stringify(body) });
}

export async function removeXToken(): Promise<void> {
  await apiRequest('/api/v1/admin/news/x-token', { method: 'DELETE' });
}

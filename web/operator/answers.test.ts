import { describe, expect, it } from 'vitest';
import type { AdminOverview } from '../../contract';
import { isAdminOverview, isIntelSourcesStatus, isNewsSourcesStatus, isSetupChecklist } from './answers';

const overview: AdminOverview = {
  alerts: [],
  trading: { global_halt: false, tenants: 1, active_strategies: 0, open_unreconciled_orders: 0 },
  database: { ok: true, latency_ms: 2, dialect: 'sqlite' },
  workers: { engine: { status: 'ok', age_s: null } },
  providers: { calls: { prices: { status: 'ok', ok: 1, fail: 0 } } },
  email: { provider: 'smtp', queue_health: 'ok', queued: 0, sent_total: 0, sent_24h: 0, failed: 0, delivered_bounced: '3/0', opens_clicks: 4 },
  security_24h: { 'auth.login_failed': 0 },
  cloudflare: { origin_lock: false, trusted_ip: false, access: false, turnstile: false },
  recent_security_events: [{ ts: '2026-03-04T15:00:00Z', action: 'auth.login', ip: null }],
};

describe('reading operator answers', () => {
  it.each([
    ['a complete overview', overview, true],
    ['an event without an address field', { ...overview, recent_security_events: [{ ts: 'x', action: 'auth.login' }] }, true],
    ['a provider with a null average', { ...overview, providers: { calls: { p: { status: 'ok', ok: 1, fail: 0, avg_ms: null } } } }, true],
    ['a missing part', { ...overview, cloudflare: undefined }, false],
    ['a worker age given as text', { ...overview, workers: { engine: { status: 'ok', age_s: '12' } } }, false],
    ['a count given as text', { ...overview, security_24h: { 'auth.login': '3' } }, false],
    ['alerts that are not all text', { ...overview, alerts: ['Disk', 3] }, false],
    ['a halt flag given as text', { ...overview, trading: { ...overview.trading, global_halt: 'false' } }, false],
    ['a list in place of the overview', [overview], false],
  ])('%s: readable = %s', (_name, answer, readable) => {
    expect(isAdminOverview(answer)).toBe(readable);
  });

  it.each([
    { name: 'news status', check: isNewsSourcesStatus, answer: { x: { configured: true, hint: '…abcd' } }, readable: true },
    { name: 'news status with a flag as text', check: isNewsSourcesStatus, answer: { x: { configured: 'yes', hint: '' } }, readable: false },
    { name: 'news status without x', check: isNewsSourcesStatus, answer: {}, readable: false },
    { name: 'source list', check: isIntelSourcesStatus, answer: { configured: { x: false }, health: {}, notes: {} }, readable: true },
    { name: 'source health without last success', check: isIntelSourcesStatus, answer: { configured: { x: false }, health: { x: { ok: 1, failed: 0, last_error: null } }, notes: {} }, readable: false },
    { name: 'checklist', check: isSetupChecklist, answer: { done: 0, total: 1, items: [{ id: 'a', title: 'A', done: false, where: '.env' }] }, readable: true },
    { name: 'checklist item done as text', check: isSetupChecklist, answer: { done: 0, total: 1, items: [{ id: 'a', title: 'A', done: 'no', where: '.env' }] }, readable: false },
  ] as { name: string; check: (value: unknown) => boolean; answer: unknown; readable: boolean }[])('$name: readable = $readable', ({ check, answer, readable }) => {
    expect(check(answer)).toBe(readable);
  });
});

import type { FastifyInstance } from 'fastify';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { IntelSourcesStatus, NewsSourcesStatus, SetupChecklist, ValidationItem } from '../../../contract';
import { recordSourceFetch } from '../state/admin';
import { call, operatorSession, testServer } from '../testing';
import { xBearerToken } from './adminSources';

const TOKEN = 'AAAAAAAAAAAAAAAAAAAAAMLheAAAAAAA0%2BuSeid%2BULvsea4JtiGRiSDSJSI%3DEUifiRBkKG5E2XzMDjRfl76ZC9Ub0wnz4XsNiRVBChTYbJcE3F';

let app: FastifyInstance;
let operator: string;

beforeEach(async () => {
  vi.stubEnv('QUIL_MASTER_KEYS', 'a-master-key-for-tests');
  app = await testServer();
  operator = await operatorSession(app, 'olga@example.com');
});

afterEach(async () => {
  vi.unstubAllEnvs();
  await app.close();
});

const save = (bearer_token: unknown) => call(app, { method: 'PUT', url: '/api/v1/admin/news/x-token', token: operator, body: { bearer_token } });
const remove = () => call(app, { method: 'DELETE', url: '/api/v1/admin/news/x-token', token: operator });
const get = async <T>(url: string) => (await call(app, { url, token: operator })).json() as T;

describe('news-source token', () => {
  it('is stored sealed and only its hint ever leaves the service', async () => {
    expect(await get<NewsSourcesStatus>('/api/v1/admin/news/status')).toEqual({ x: { configured: false, hint: '' } });
    expect((await save(TOKEN)).statusCode).toBe(204);

    expect(await get<NewsSourcesStatus>('/api/v1/admin/news/status')).toEqual({ x: { configured: true, hint: '…cE3F' } });
    expect(xBearerToken(app.service.state.admin)).toBe(TOKEN);
    expect(JSON.stringify(app.service.state)).not.toContain(TOKEN.slice(20, 40));
    const answers = await Promise.all(
      ['/api/v1/admin/overview', '/api/v1/admin/intel/sources', '/api/v1/admin/setup', '/api/v1/admin/news/status'].map(async (url) => (await call(app, { url, token: operator })).body),
    );
    for (const body of answers) expect(body).not.toContain(TOKEN.slice(20, 40));
  });

  it('removing it switches X off and is logged once', async () => {
    await save(TOKEN);
    expect((await remove()).statusCode).toBe(204);
    expect((await remove()).statusCode).toBe(204);
    expect(await get<NewsSourcesStatus>('/api/v1/admin/news/status')).toEqual({ x: { configured: false, hint: '' } });
    expect(xBearerToken(app.service.state.admin)).toBeNull();
    const actions = (await get<{ recent_security_events: { action: string }[] }>('/api/v1/admin/overview')).recent_security_events.map((e) => e.action);
    expect(actions).toEqual(['admin.x_token_removed', 'admin.x_token_saved']);
  });

  it.each([
    ['19 characters', 'A'.repeat(19)],
    ['blanks around it', ` ${'A'.repeat(24)} `],
    ['a line break inside, which would split the header it is sent in', `${'A'.repeat(12)}\r\nX-Evil: 1${'A'.repeat(12)}`],
    ['nothing', null],
  ])('refuses a token with %s and keeps the stored one', async (_name, token) => {
    await save(TOKEN);
    const refused = await save(token);
    expect(refused.statusCode).toBe(422);
    expect((refused.json() as { detail: ValidationItem[] }).detail[0]?.loc).toEqual(['body', 'bearer_token']);
    expect(xBearerToken(app.service.state.admin)).toBe(TOKEN);
  });

  it('a token sealed under a key no longer configured reads as unusable, not as another text', async () => {
    await save(TOKEN);
    vi.stubEnv('QUIL_MASTER_KEYS', 'some-other-key');
    expect(xBearerToken(app.service.state.admin)).toBeNull();
    vi.stubEnv('QUIL_MASTER_KEYS', 'some-other-key, a-master-key-for-tests');
    expect(xBearerToken(app.service.state.admin)).toBe(TOKEN);
  });
});

describe('intelligence sources', () => {
  it('say which sources are configured and how their fetches went', async () => {
    const admin = app.service.state.admin;
    const at = Date.parse('2026-03-04T15:00:00Z');
    recordSourceFetch(admin, 'google_news', at);
    recordSourceFetch(admin, 'google_news', at + 1000, 'HTTP 503');
    recordSourceFetch(admin, 'yahoo_finance', at + 2000);

    const before = await get<IntelSourcesStatus>('/api/v1/admin/intel/sources');
    expect(before.configured).toEqual({ google_news: true, yahoo_finance: true, x: false });
    expect(before.health).toEqual({
      google_news: { ok: 1, failed: 1, last_error: 'HTTP 503', last_ok: '2026-03-04T15:00:00.000Z' },
      yahoo_finance: { ok: 1, failed: 0, last_error: null, last_ok: '2026-03-04T15:00:02.000Z' },
    });
    expect(before.notes.x).toMatch(/without a token the bot reads Google News alone/);

    await save(TOKEN);
    const after = await get<IntelSourcesStatus>('/api/v1/admin/intel/sources');
    expect(after.configured.x).toBe(true);
    expect(after.notes.x).not.toMatch(/without a token/);
  });
});

describe('setup checklist', () => {
  const items = async () => {
    const list = await get<SetupChecklist>('/api/v1/admin/setup');
    return { done: list.done, total: list.total, byId: Object.fromEntries(list.items.map((item) => [item.id, item.done])) };
  };

  it('reads each item from the configuration and state, and counts what is done', async () => {
    vi.stubEnv('TELEGRAM_BOT_TOKEN', '');
    vi.stubEnv('QUIL_SMTP_HOST', 'smtp.example.com');
    vi.stubEnv('QUIL_SMTP_USER', 'bot@example.com');
    vi.stubEnv('QUIL_SMTP_PASSWORD', '');
    const start = await items();
    // The test-mode service plays the Telegram bot itself, so that item counts as done.
    expect(start).toEqual({
      done: 2,
      total: 5,
      byId: { master_key: true, operator_mfa: false, telegram: true, email: false, x_token: false },
    });

    vi.stubEnv('QUIL_SMTP_PASSWORD', 'app-password');
    await save(TOKEN);
    expect(await items()).toMatchObject({ done: 4, byId: { email: true, x_token: true } });
  });
});

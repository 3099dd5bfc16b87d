import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FastifyInstance } from 'fastify';
import type { ScreenerAnswer, ScreenerPresets, ScreenerRow } from '../../../contract';
import { call, signedInServer } from '../testing';
import { LARGE_CAPS } from '../domain/listings';

let app: FastifyInstance;
let token: string;

beforeEach(async () => {
  ({ app, token } = await signedInServer());
});
afterEach(() => app.close());

const get = (url: string) => call(app, { url, token });
const rows = async (preset: string, limit = 100) =>
  ((await get(`/api/v1/screener?preset=${preset}&limit=${limit}`)).json() as ScreenerAnswer).results;

const descending = (values: number[]) => values.every((v, i) => i === 0 || (values[i - 1] ?? v) >= v);
const ascending = (values: number[]) => descending(values.map((v) => -v));

describe('screener', () => {
  it.each(['/api/v1/screener/presets', '/api/v1/screener?preset=momentum&limit=20'])('%s answers signed-in callers only', async (url) => {
    expect((await call(app, { url })).statusCode).toBe(401);
    expect((await get(url)).statusCode).toBe(200);
  });

  it('screens a universe of 63 distinct large caps and offers momentum first', async () => {
    expect(new Set(LARGE_CAPS).size).toBe(63);
    const presets = (await get('/api/v1/screener/presets')).json() as ScreenerPresets;
    expect(Object.keys(presets)[0]).toBe('momentum');
    for (const description of Object.values(presets)) expect(description).not.toBe('');
  });

  it.each<[string, (r: ScreenerRow) => boolean, (rs: ScreenerRow[]) => boolean]>([
    ['momentum', (r) => r.return_6m_pct > 0 && r.return_1m_pct > 0, (rs) => descending(rs.map((r) => r.return_6m_pct))],
    ['oversold', (r) => r.rsi14 < 35, (rs) => ascending(rs.map((r) => r.rsi14))],
    ['near_52w_high', (r) => r.dist_52w_high_pct >= -5, (rs) => descending(rs.map((r) => r.dist_52w_high_pct))],
    ['low_volatility', () => true, (rs) => ascending(rs.map((r) => r.volatility_ann_pct))],
    ['dip_in_uptrend', (r) => r.return_6m_pct > 0 && r.return_1m_pct < 0, (rs) => ascending(rs.map((r) => r.return_1m_pct))],
  ])('%s keeps only matching stocks, in its order', async (preset, keep, ordered) => {
    const results = await rows(preset);
    expect(results.every(keep)).toBe(true);
    expect(ordered(results)).toBe(true);
    for (const row of results) {
      expect(LARGE_CAPS).toContain(row.symbol);
      expect(row.dist_52w_high_pct).toBeLessThanOrEqual(0);
      expect(row.rsi14).toBeGreaterThanOrEqual(0);
      expect(row.rsi14).toBeLessThanOrEqual(100);
    }
  });

  it('the made-up market gives every preset something to show', async () => {
    const presets = Object.keys((await get('/api/v1/screener/presets')).json() as ScreenerPresets);
    for (const preset of presets) expect((await rows(preset)).length).toBeGreaterThan(0);
  });

  it('shows at most the limit and says how many matched', async () => {
    const answer = (await get('/api/v1/screener?preset=low_volatility&limit=5')).json() as ScreenerAnswer;
    expect(answer.results).toHaveLength(5);
    expect(answer.note).toContain('63 of 63 stocks match; showing 5');
  });

  it.each([
    ['an unknown preset', '/api/v1/screener?preset=toString&limit=20', 404],
    ['a limit of 0', '/api/v1/screener?preset=momentum&limit=0', 422],
  ])('refuses %s', async (_case, url, status) => {
    const answer = await get(url);
    expect(answer.statusCode).toBe(status);
    expect(typeof (answer.json() as { detail: unknown }).detail).toBe(status === 404 ? 'string' : 'object');
  });
});

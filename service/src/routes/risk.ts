// Risk limits and the per-account kill switch. Loosening anything (saving limits, releasing
// the switch) needs a fresh confirmation; pulling the switch never does.
import type { FastifyPluginAsync } from 'fastify';
import type { RiskLimits, RiskLimitsUpdate, ValidationItem } from '../../../contract';
import { HttpError } from '../errors';
import { requireStepUp, requireUser } from '../guards';
import { accountSettings, recordEvent } from './accountState';

const TIME_OF_DAY = /^([01]\d|2[0-3]):([0-5]\d)(?::([0-5]\d))?$/;
const SYMBOL = /^[A-Za-z][A-Za-z.-]{0,9}$/;
const MAX_SYMBOLS = 200;
/** Regular session of the exchange, New York time. */
const SESSION_OPEN = '09:30';
const SESSION_CLOSE = '16:00';

/** "09:30" or "09:30:15" as seconds after midnight. */
function secondsOf(time: string): number {
  const [, h = '0', m = '0', s = '0'] = TIME_OF_DAY.exec(time) ?? [];
  return Number(h) * 3600 + Number(m) * 60 + Number(s);
}

/** Reads a save and lists every problem at once, as validation items with `msg`. */
function readLimits(body: unknown): RiskLimitsUpdate {
  const record = typeof body === 'object' && body !== null && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
  const issues: ValidationItem[] = [];
  const fail = (field: string, msg: string, type = 'value_error') => issues.push({ msg: `${field}: ${msg}`, loc: ['body', field], type });

  function amount(field: keyof RiskLimitsUpdate, min: number, max: number, whole = false): number {
    const value = record[field];
    if (typeof value !== 'number' || !Number.isFinite(value)) {
      fail(field, 'must be a number', 'number_type');
      return 0;
    }
    if (value <= min || value > max) fail(field, `must be more than ${min} and at most ${max}`);
    else if (whole && !Number.isInteger(value)) fail(field, 'must be a whole number');
    return value;
  }

  function time(field: 'window_start' | 'window_end'): string {
    const value = record[field];
    if (typeof value !== 'string' || !TIME_OF_DAY.test(value)) {
      fail(field, 'must be a time of day like 09:45');
      return '';
    }
    if (secondsOf(value) < secondsOf(SESSION_OPEN) || secondsOf(value) > secondsOf(SESSION_CLOSE)) {
      fail(field, `must lie within the regular session, ${SESSION_OPEN} to ${SESSION_CLOSE} New York time`);
    }
    return value;
  }

  const limits: RiskLimitsUpdate = {
    max_order_value: amount('max_order_value', 0, 10_000_000),
    max_daily_loss_pct: amount('max_daily_loss_pct', 0, 100),
    max_exposure_pct: amount('max_exposure_pct', 0, 100),
    max_open_positions: amount('max_open_positions', 0, 500, true),
    max_strategy_allocation_pct: amount('max_strategy_allocation_pct', 0, 100),
    window_start: time('window_start'),
    window_end: time('window_end'),
    approved_symbols: null,
    pdt_guard: true,
  };
  if (limits.window_start && limits.window_end && secondsOf(limits.window_start) >= secondsOf(limits.window_end)) {
    fail('window_end', 'must be later than window_start');
  }

  const symbols = record.approved_symbols;
  if (symbols !== null && symbols !== undefined) {
    if (!Array.isArray(symbols)) fail('approved_symbols', 'must be a list of tickers or null', 'list_type');
    else if (symbols.length > MAX_SYMBOLS) fail('approved_symbols', `at most ${MAX_SYMBOLS} tickers`);
    else {
      const bad = symbols.filter((s: unknown) => typeof s !== 'string' || !SYMBOL.test(s));
      if (bad.length > 0) fail('approved_symbols', `not a ticker: ${bad.map(String).join(', ')}`);
      // Stored in the exchange's spelling, each once; an empty list means any stock.
      const tickers = [...new Set((symbols as string[]).map((s) => String(s).toUpperCase()))];
      limits.approved_symbols = tickers.length > 0 ? tickers : null;
    }
  }

  if (typeof record.pdt_guard !== 'boolean') fail('pdt_guard', 'must be true or false', 'bool_type');
  else limits.pdt_guard = record.pdt_guard;

  if (issues.length > 0) throw new HttpError(422, issues);
  return limits;
}

export const riskRoutes: FastifyPluginAsync = async (app) => {
  const { store, now } = app.service;

  app.get('/api/v1/risk', async (request): Promise<RiskLimits> => {
    const { user } = requireUser(request);
    return accountSettings(store, user.id).risk;
  });

  app.put('/api/v1/risk', async (request): Promise<RiskLimits> => {
    const { user } = requireUser(request);
    requireStepUp(request, user);
    const settings = accountSettings(store, user.id);
    // The kill switch is not part of a save, whatever the body says.
    settings.risk = { ...readLimits(request.body), kill_switch: settings.risk.kill_switch };
    recordEvent(store, user.id, 'risk.limits_saved', request.ip, now());
    return settings.risk;
  });

  app.post('/api/v1/risk/kill-switch', async (request): Promise<RiskLimits> => {
    const { user } = requireUser(request);
    const settings = accountSettings(store, user.id);
    if (!settings.risk.kill_switch) {
      settings.risk = { ...settings.risk, kill_switch: true };
      recordEvent(store, user.id, 'risk.kill_switch_on', request.ip, now());
    }
    return settings.risk;
  });

  app.post('/api/v1/risk/kill-switch/release', async (request): Promise<RiskLimits> => {
    const { user } = requireUser(request);
    requireStepUp(request, user);
    const settings = accountSettings(store, user.id);
    if (settings.risk.kill_switch) {
      settings.risk = { ...settings.risk, kill_switch: false };
      recordEvent(store, user.id, 'risk.kill_switch_off', request.ip, now());
    }
    return settings.risk;
  });
};

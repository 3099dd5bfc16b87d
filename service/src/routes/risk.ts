// Risk limits and the per-account kill switch. Loosening anything (saving limits, releasing
// the switch) needs a fresh confirmation; pulling the switch never does.
import type { FastifyPluginAsync } from 'fastify';
import type { RiskLimits, RiskLimitsUpdate, ValidationItem } from '../../../contract';
import { HttpError } from '../errors';
import { requireStepUp, requireUser } from '../guards';
import { boolean, integer, list, nullable, number, object, text, TIME_OF_DAY, type Static } from '../schema';
import { accountSettings, recordEvent } from '../domain/accountSettings';

const MAX_SYMBOLS = 200;
/** Regular session of the exchange, New York time. */
const SESSION_OPEN = '09:30';
const SESSION_CLOSE = '16:00';

const percent = number({ exclusiveMinimum: 0, maximum: 100 });
const timeOfDay = text({ format: 'time-of-day' });
const limitsUpdate = object(
  {
    max_order_value: number({ exclusiveMinimum: 0, maximum: 10_000_000 }),
    max_daily_loss_pct: percent,
    max_exposure_pct: percent,
    max_open_positions: integer({ exclusiveMinimum: 0, maximum: 500 }),
    max_strategy_allocation_pct: percent,
    window_start: timeOfDay,
    window_end: timeOfDay,
    approved_symbols: nullable(list(text({ format: 'ticker' }), { maxItems: MAX_SYMBOLS })),
    pdt_guard: boolean(),
  },
  ['approved_symbols'],
);

/** "09:30" or "09:30:15" as seconds after midnight. */
function secondsOf(time: string): number {
  const [, h = '0', m = '0', s = '0'] = TIME_OF_DAY.exec(time) ?? [];
  return Number(h) * 3600 + Number(m) * 60 + Number(s);
}

/** The rules a schema cannot say: the trading window lies in the session and runs forward. */
function windowProblems({ window_start, window_end }: Static<typeof limitsUpdate>): ValidationItem[] {
  const issues: ValidationItem[] = [];
  const fail = (field: string, msg: string) => issues.push({ msg: `${field}: ${msg}`, loc: ['body', field], type: 'value_error' });
  for (const [field, value] of [['window_start', window_start], ['window_end', window_end]] as const) {
    if (secondsOf(value) < secondsOf(SESSION_OPEN) || secondsOf(value) > secondsOf(SESSION_CLOSE)) {
      fail(field, `must lie within the regular session, ${SESSION_OPEN} to ${SESSION_CLOSE} New York time`);
    }
  }
  if (secondsOf(window_start) >= secondsOf(window_end)) fail('window_end', 'must be later than window_start');
  return issues;
}

function limitsFrom(body: Static<typeof limitsUpdate>): RiskLimitsUpdate {
  // Stored in the exchange's spelling, each once; an empty list means any stock.
  const tickers = [...new Set((body.approved_symbols ?? []).map((symbol) => symbol.toUpperCase()))];
  return {
    max_order_value: body.max_order_value,
    max_daily_loss_pct: body.max_daily_loss_pct,
    max_exposure_pct: body.max_exposure_pct,
    max_open_positions: body.max_open_positions,
    max_strategy_allocation_pct: body.max_strategy_allocation_pct,
    window_start: body.window_start,
    window_end: body.window_end,
    approved_symbols: tickers.length > 0 ? tickers : null,
    pdt_guard: body.pdt_guard,
  };
}

export const riskRoutes: FastifyPluginAsync = async (app) => {
  const { store, now } = app.service;

  app.get('/api/v1/risk', async (request): Promise<RiskLimits> => {
    const { user } = requireUser(request);
    return accountSettings(store, user.id).risk;
  });

  app.put<{ Body: Static<typeof limitsUpdate> }>('/api/v1/risk', { schema: { body: limitsUpdate } }, async (request): Promise<RiskLimits> => {
    const { user } = requireUser(request);
    requireStepUp(request, user);
    const issues = windowProblems(request.body);
    if (issues.length > 0) throw new HttpError(422, issues);
    const settings = accountSettings(store, user.id);
    // The kill switch is not part of a save, whatever the body says.
    settings.risk = { ...limitsFrom(request.body), kill_switch: settings.risk.kill_switch };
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

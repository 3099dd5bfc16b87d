// Risk limits and the per-account kill switch. Loosening anything (saving limits, releasing
// the switch) needs a fresh confirmation; pulling the switch never does.
import * as v from 'valibot';
import { RiskLimits, RiskLimitsUpdate, type ValidationItem } from '../../../contract';
import { HttpError } from '../errors';
import { format, limited, TIME_OF_DAY, type Routes } from '../schema';
import { accountSettings, recordEvent } from '../domain/accountSettings';

const MAX_SYMBOLS = 200;
/** Regular session of the exchange, New York time. */
const SESSION_OPEN = '09:30';
const SESSION_CLOSE = '16:00';

const percent = v.pipe(v.number(), v.gtValue(0), v.maxValue(100));
const timeOfDay = v.pipe(v.string(), format('time-of-day'));
const limitsUpdate = limited(RiskLimitsUpdate, {
  max_order_value: v.pipe(v.number(), v.gtValue(0), v.maxValue(10_000_000)),
  max_daily_loss_pct: percent,
  max_exposure_pct: percent,
  max_open_positions: v.pipe(v.number(), v.integer(), v.gtValue(0), v.maxValue(500)),
  max_strategy_allocation_pct: percent,
  window_start: timeOfDay,
  window_end: timeOfDay,
  approved_symbols: v.nullable(v.pipe(v.array(v.pipe(v.string(), format('ticker'))), v.maxLength(MAX_SYMBOLS))),
});

type LimitsUpdate = v.InferOutput<typeof limitsUpdate>;

/** "09:30" or "09:30:15" as seconds after midnight. */
function secondsOf(time: string): number {
  const [, h = '0', m = '0', s = '0'] = TIME_OF_DAY.exec(time) ?? [];
  return Number(h) * 3600 + Number(m) * 60 + Number(s);
}

/** The rules a schema cannot say: the trading window lies in the session and runs forward. */
function windowProblems({ window_start, window_end }: LimitsUpdate): ValidationItem[] {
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

function limitsFrom(body: LimitsUpdate): RiskLimitsUpdate {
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

export const riskRoutes: Routes = async (app) => {
  const { store, now } = app.service;
  const answer = { response: { 200: RiskLimits } };

  app.get('/api/v1/risk', { config: { guard: 'user' }, schema: answer }, async (request) => {
    const { user } = request.caller;
    return accountSettings(store, user.id).risk;
  });

  app.put('/api/v1/risk', { config: { guard: 'user', stepUp: true }, schema: { ...answer, body: limitsUpdate } }, async (request) => {
    const { user } = request.caller;
    const issues = windowProblems(request.body);
    if (issues.length > 0) throw new HttpError(422, issues);
    const settings = accountSettings(store, user.id);
    // The kill switch is not part of a save, whatever the body says.
    settings.risk = { ...limitsFrom(request.body), kill_switch: settings.risk.kill_switch };
    recordEvent(store, user.id, 'risk.limits_saved', request.ip, now());
    return settings.risk;
  });

  // Pulling the switch never waits for a confirmation; releasing it does.
  app.post('/api/v1/risk/kill-switch', { config: { guard: 'user' }, schema: answer }, async (request) => {
    const { user } = request.caller;
    const settings = accountSettings(store, user.id);
    if (!settings.risk.kill_switch) {
      settings.risk = { ...settings.risk, kill_switch: true };
      recordEvent(store, user.id, 'risk.kill_switch_on', request.ip, now());
    }
    return settings.risk;
  });

  app.post('/api/v1/risk/kill-switch/release', { config: { guard: 'user', stepUp: true }, schema: answer }, async (request) => {
    const { user } = request.caller;
    const settings = accountSettings(store, user.id);
    if (settings.risk.kill_switch) {
      settings.risk = { ...settings.risk, kill_switch: false };
      recordEvent(store, user.id, 'risk.kill_switch_off', request.ip, now());
    }
    return settings.risk;
  });
};

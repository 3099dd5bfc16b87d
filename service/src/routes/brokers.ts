// Broker connections and the bot's authorisation to trade on each. The keys a person sends are
// checked for presence and then dropped: the stand-in keeps only a hint that names them, so
// nothing secret is ever stored, echoed back or logged.
import type { FastifyRequest } from 'fastify';
import * as v from 'valibot';
import {
  BrokerCatalog,
  type BrokerCatalogEntry,
  BrokerConnection,
  BrokerConnections,
  ConnectBrokerRequest,
  TradingAuthorization,
} from '../../../contract';
import { HttpError } from '../errors';
import { idParams, limited, NoContent, textOf, type Routes } from '../schema';
import { connectionsOf, type StoredConnection } from '../state/brokers';
import { recordEvent } from '../domain/accountSettings';
import { blankConnection } from '../domain/accounts';
import { dropTradesOf } from '../domain/bot';

export const BROKER_CATALOG: readonly BrokerCatalogEntry[] = [
  {
    id: 'alpaca',
    name: 'Alpaca',
    status: 'supported',
    how: "Connect with an API key pair you create in your Alpaca dashboard. Orders go through Alpaca's official trading API.",
    why: 'Commission-free US stocks and ETFs, with a free practice account that works exactly like the real one.',
    auth: 'API key',
    region: 'US',
    assets: ['US stocks', 'ETFs'],
    order_types: ['market', 'limit', 'stop'],
    practice: true,
    verified: 'practice orders, fills, positions and balances.',
    approval: 'none; keys work as soon as you create them.',
    get_keys: 'Alpaca dashboard > API Keys > Generate New Keys.',
    providers: ['alpaca_paper', 'alpaca_live'],
  },
  {
    id: 'tradier',
    name: 'Tradier',
    status: 'supported',
    how: "Connect with an access token and your account number from Tradier's API settings.",
    auth: 'Access token',
    region: 'US',
    assets: ['US stocks', 'ETFs'],
    order_types: ['market', 'limit'],
    practice: true,
    verified: 'sandbox orders and balances.',
    approval: 'Tradier switches on API access for brokerage accounts on request.',
    get_keys: 'Tradier > Settings > API Access.',
    providers: ['tradier_sandbox', 'tradier_live'],
  },
  {
    id: 'public',
    name: 'Public',
    status: 'supported',
    how: 'Connect with a secret key from your Public settings. View only: balances and positions show in Holdings, the bot does not trade there.',
    auth: 'API secret',
    region: 'US',
    assets: ['US stocks', 'ETFs'],
    practice: false,
    verified: 'balances and positions.',
    get_keys: 'Public > Settings > Security > API.',
    providers: ['public_readonly'],
  },
  {
    id: 'tastytrade',
    name: 'tastytrade',
    status: 'planned',
    how: "Connect through tastytrade's OAuth with a personal grant.",
    why: 'Waiting for tastytrade to approve the app for order entry.',
    auth: 'OAuth',
    region: 'US',
    assets: ['US stocks', 'ETFs', 'options'],
    practice: true,
    approval: 'tastytrade reviews every app before it may place orders.',
    providers: ['tastytrade_sandbox', 'tastytrade_live'],
  },
  {
    id: 'password_login',
    name: 'Brokers without an official API',
    status: 'not_in_scope',
    how: 'The bot never signs in to a broker with your password and never drives its website.',
    why: 'Without an official interface there is no safe way to place orders for you.',
  },
];

/** The keys each broker needs, and the one whose last characters name the connection. */
const CREDENTIALS: Readonly<Record<string, { keys: readonly string[]; hint: string }>> = {
  alpaca: { keys: ['key_id', 'secret'], hint: 'key_id' },
  tradier: { keys: ['token', 'account_id'], hint: 'account_id' },
  public: { keys: ['secret'], hint: 'secret' },
  tastytrade: { keys: ['client_secret', 'refresh_token'], hint: 'client_secret' },
};

export const MAX_PER_ORDER = 25_000;
export const MAX_PER_DAY = 250_000;
/** A new real-money authorisation waits this long before the bot may place orders. */
export const COOLING_OFF_MS = 24 * 3600 * 1000;

const brokerOf = (provider: string): string => provider.split('_')[0] ?? '';
const typeOf = (provider: string): string => provider.split('_')[1] ?? '';
const isLive = (provider: string): boolean => provider.endsWith('_live');

/** The last four characters of a long key; a short one shows none at all. */
function hintOf(value: string): string {
  return value.length >= 8 ? `…${value.slice(-4)}` : '…';
}

export function connectionView(conn: StoredConnection, nowMs: number): BrokerConnection {
  const pending = conn.trade_enabled && conn.active_from !== null && nowMs < conn.active_from;
  return {
    id: conn.id,
    label: conn.label,
    provider: conn.provider,
    status: conn.status,
    real_money: conn.real_money,
    can_trade: conn.can_trade,
    trade_enabled: conn.trade_enabled,
    trading_pending: pending,
    trading_active_from: conn.active_from === null ? null : new Date(conn.active_from).toISOString(),
    hint: conn.hint,
    max_order_value: conn.max_order_value,
    daily_notional_cap: conn.daily_notional_cap,
  };
}

const connectBody = limited(ConnectBrokerRequest, {
  provider: textOf(64, 1),
  label: textOf(100),
  credentials: v.pipe(v.record(v.string(), textOf(2000)), v.maxEntries(8)),
});

const dollars = (max: number) => v.pipe(v.number(), v.minValue(1), v.maxValue(max), v.multipleOf(1));
const authorizeBody = limited(TradingAuthorization, {
  max_order_value: dollars(MAX_PER_ORDER),
  daily_notional_cap: dollars(MAX_PER_DAY),
  confirm: textOf(300),
});

const catalogEntryOf = (provider: string) => BROKER_CATALOG.find((b) => b.id === brokerOf(provider));
const credentialsOf = (broker: string) => (Object.hasOwn(CREDENTIALS, broker) ? CREDENTIALS[broker] : undefined);

export const brokerRoutes: Routes = async (app) => {
  const { store, state, now } = app.service;
  const brokers = state.brokers;
  const trader = { guard: 'trader' } as const;
  const connectionAnswer = { 200: BrokerConnection };

  /** What would refuse a connection, checked before the person is asked to confirm it. */
  async function connectable(request: FastifyRequest<{ Body: v.InferOutput<typeof connectBody> }>): Promise<void> {
    const { provider, credentials } = request.body;
    const entry = catalogEntryOf(provider);
    if (!entry || entry.status !== 'supported' || !(entry.providers ?? []).includes(provider)) {
      throw new HttpError(422, [{ msg: 'provider: not an account type this service can connect', loc: ['body', 'provider'], type: 'value_error' }]);
    }
    if (isLive(provider) && !brokers.live_trading) throw new HttpError(403, { error: 'live_trading_disabled' });
    const missing = [
      ...(request.body.label.trim() === '' ? [{ msg: 'label: must not be empty', loc: ['body', 'label'], type: 'value_error' }] : []),
      ...(credentialsOf(entry.id)?.keys ?? [])
        .filter((key) => !Object.hasOwn(credentials, key) || (credentials[key] ?? '').trim() === '')
        .map((key) => ({ msg: `credentials.${key}: field required`, loc: ['body', 'credentials', key], type: 'missing' })),
    ];
    if (missing.length > 0) throw new HttpError(422, missing);
  }

  function ownConnection(userId: string, id: string): StoredConnection {
    const conn = connectionsOf(brokers, userId).find((c) => c.id === id && c.status === 'active');
    if (!conn) throw new HttpError(404, 'Broker connection not found.');
    return conn;
  }

  app.get('/api/v1/brokerages/catalog', { config: trader, schema: { response: { 200: BrokerCatalog } } }, async () => [...BROKER_CATALOG]);

  app.get('/api/v1/brokerages', { config: trader, schema: { response: { 200: BrokerConnections } } }, async (request) =>
    connectionsOf(brokers, request.caller.user.id).map((c) => connectionView(c, now())),
  );

  // Only a request that would succeed asks the person to confirm.
  const connect = { config: { ...trader, stepUp: true }, schema: { body: connectBody, response: { 201: BrokerConnection } }, preHandler: connectable } as const;
  app.post('/api/v1/brokerages', connect, async (request, reply) => {
    const { user } = request.caller;
    const { provider, credentials } = request.body;
    const label = request.body.label.trim();
    const needed = credentialsOf(brokerOf(provider));
    const kind = typeOf(provider);
    const conn: StoredConnection = {
      ...blankConnection(brokers, now()),
      label,
      provider,
      real_money: kind === 'live' || kind === 'readonly',
      can_trade: kind !== 'readonly',
      hint: needed ? hintOf((credentials[needed.hint] ?? '').trim()) : '…',
    };
    connectionsOf(brokers, user.id).push(conn);
    recordEvent(store, user.id, 'broker.connected', request.ip, now());
    reply.status(201);
    return connectionView(conn, now());
  });

  app.post(
    '/api/v1/brokerages/:id/authorize-trading',
    { config: trader, schema: { params: idParams, body: authorizeBody, response: connectionAnswer } },
    async (request) => {
      const { user } = request.caller;
      const conn = ownConnection(user.id, request.params.id);
      if (!conn.can_trade) throw new HttpError(409, 'This account is view only: the bot cannot trade on it.');
      if (isLive(conn.provider) && !brokers.live_trading) throw new HttpError(403, { error: 'live_trading_disabled' });
      if (conn.trade_enabled) throw new HttpError(409, 'The bot may already trade on this account. Stop it first to set new caps.');
      const phrase = `AUTHORIZE ${conn.label}`;
      if (request.body.confirm.trim() !== phrase.trim()) {
        throw new HttpError(400, { error: 'confirmation_mismatch', type_exactly: phrase });
      }
      const { max_order_value, daily_notional_cap } = request.body;
      if (daily_notional_cap < max_order_value) {
        throw new HttpError(422, [{ msg: 'daily_notional_cap: must be at least the cap per order', loc: ['body', 'daily_notional_cap'], type: 'value_error' }]);
      }
      conn.trade_enabled = true;
      conn.max_order_value = max_order_value;
      conn.daily_notional_cap = daily_notional_cap;
      conn.active_from = conn.real_money ? now() + COOLING_OFF_MS : null;
      recordEvent(store, user.id, 'broker.trading_authorized', request.ip, now());
      return connectionView(conn, now());
    },
  );

  app.post(
    '/api/v1/brokerages/:id/revoke-trading',
    { config: trader, schema: { params: idParams, response: connectionAnswer } },
    async (request) => {
      const { user } = request.caller;
      const conn = ownConnection(user.id, request.params.id);
      if (conn.trade_enabled) {
        conn.trade_enabled = false;
        conn.active_from = null;
        conn.max_order_value = null;
        conn.daily_notional_cap = null;
        recordEvent(store, user.id, 'broker.trading_revoked', request.ip, now());
      }
      dropTradesOf(state, user.id, conn.id);
      return connectionView(conn, now());
    },
  );

  app.delete('/api/v1/brokerages/:id', { config: trader, schema: { params: idParams, response: { 204: NoContent } } }, async (request, reply) => {
    const { user } = request.caller;
    const conn = ownConnection(user.id, request.params.id);
    const list = connectionsOf(brokers, user.id);
    list.splice(list.indexOf(conn), 1);
    dropTradesOf(state, user.id, conn.id);
    recordEvent(store, user.id, 'broker.disconnected', request.ip, now());
    reply.status(204);
  });
};

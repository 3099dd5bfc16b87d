// The security centre: signed-in devices, the protection checklist with recent events,
// and the IP allow-list.
import type { FastifyPluginAsync } from 'fastify';
import type { Device, IpAllowList, PostureItem, SecurityPosture } from '../../../contract';
import { HttpError } from '../errors';
import { requireStepUp, requireUser } from '../guards';
import { list, object, text, type Static } from '../schema';
import { accountSettings, recentEventsOf, recordEvent } from '../domain/accountSettings';

const MAX_ALLOW_LIST_ENTRIES = 50;
const RECENT_EVENTS = 10;

/** Protections this stand-in does not offer; the checklist says so rather than pretend. */
const NOT_BUILT = ['Hardware security keys', 'Sign-in alerts by e-mail'];

const deviceParams = object({ id: text({ maxLength: 64 }) });
const allowListUpdate = object({ entries: list(text({ maxLength: 64, format: 'ip-or-range' }), { maxItems: MAX_ALLOW_LIST_ENTRIES }) });

export const securityRoutes: FastifyPluginAsync = async (app) => {
  const { store, now } = app.service;

  app.get('/api/v1/devices', async (request): Promise<Device[]> => {
    const { user, session } = requireUser(request);
    return store
      .liveDevicesOf(user)
      .sort((a, b) => b.lastSeen - a.lastSeen)
      .map((device) => ({
        id: device.id,
        label: device.label,
        last_seen: device.lastSeen > 0 ? new Date(device.lastSeen).toISOString() : null,
        current: device.id === session.deviceId,
      }));
  });

  app.delete<{ Params: Static<typeof deviceParams> }>('/api/v1/devices/:id', { schema: { params: deviceParams } }, async (request, reply) => {
    const { user } = requireUser(request);
    const device = store.deviceById(request.params.id);
    if (!device || device.userId !== user.id) throw new HttpError(404, 'No such device.');
    store.signOutDevice(device);
    recordEvent(store, user.id, 'auth.device_signed_out', request.ip, now());
    return reply.status(204).send();
  });

  app.get('/api/v1/security/posture', async (request): Promise<SecurityPosture> => {
    const { user } = requireUser(request);
    const settings = accountSettings(store, user.id);
    const mfa = user.totpSecret !== null;
    const allowList = settings.allowList.length > 0;
    const telegram = settings.chats.length > 0;
    const items: PostureItem[] = [
      { id: 'email', status: user.verified ? 'ok' : 'warn', title: 'Verified e-mail address', detail: 'Reset links and notices reach you.' },
      {
        id: 'mfa',
        status: mfa ? 'ok' : 'warn',
        title: 'Two-factor authentication',
        detail: mfa ? 'A code from your authenticator app is needed to sign in.' : 'Turn it on below; it is required before any real-money trading.',
      },
      { id: 'risk', status: 'ok', title: 'Independent risk limits', detail: 'Every order a strategy proposes is checked on the server.' },
      {
        id: 'ip_allowlist',
        status: allowList ? 'ok' : 'info',
        title: 'IP allow-list',
        detail: allowList ? `${settings.allowList.length} address(es) allowed.` : 'Optional: limit the money screens to your own addresses.',
      },
      {
        id: 'telegram',
        status: telegram ? 'ok' : 'info',
        title: 'Telegram approvals',
        detail: telegram ? 'Trades can be approved from your linked chat.' : 'Optional: approve trades from your phone.',
      },
    ];
    if (settings.risk.kill_switch) {
      items.push({ id: 'kill_switch', status: 'warn', title: 'Kill switch is on', detail: 'No new buy orders go out until you release it.' });
    }
    const weights: Record<string, number> = { email: 15, mfa: 40, risk: 20, ip_allowlist: 15, telegram: 10 };
    const score = items.reduce((sum, item) => sum + (item.status === 'ok' ? (weights[item.id] ?? 0) : 0), 0);
    return {
      score,
      kill_switch: settings.risk.kill_switch,
      items,
      not_built: NOT_BUILT,
      recent: recentEventsOf(store, user.id, RECENT_EVENTS),
    };
  });

  app.get('/api/v1/security/ip-allowlist', async (request): Promise<IpAllowList> => {
    const { user } = requireUser(request);
    return { entries: accountSettings(store, user.id).allowList, your_ip: request.ip || null };
  });

  app.put<{ Body: Static<typeof allowListUpdate> }>('/api/v1/security/ip-allowlist', { schema: { body: allowListUpdate } }, async (request): Promise<IpAllowList> => {
    const { user } = requireUser(request);
    requireStepUp(request, user);
    const { entries } = request.body;
    if (entries.length === 0) {
      throw new HttpError(422, [{ msg: 'entries: at least one address is needed; remove the list to turn it off', loc: ['body', 'entries'], type: 'too_short' }]);
    }
    const settings = accountSettings(store, user.id);
    settings.allowList = [...new Set(entries.map((entry) => entry.trim()))];
    recordEvent(store, user.id, 'auth.ip_allowlist_saved', request.ip, now());
    return { entries: settings.allowList, your_ip: request.ip || null };
  });

  app.delete('/api/v1/security/ip-allowlist', async (request, reply) => {
    const { user } = requireUser(request);
    requireStepUp(request, user);
    accountSettings(store, user.id).allowList = [];
    recordEvent(store, user.id, 'auth.ip_allowlist_removed', request.ip, now());
    return reply.status(204).send();
  });
};

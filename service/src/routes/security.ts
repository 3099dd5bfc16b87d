// The security centre: signed-in devices, the protection checklist with recent events,
// and the IP allow-list.
import * as v from 'valibot';
import { Devices, IpAllowList, IpAllowListUpdate, type PostureItem, SecurityPosture } from '../../../contract';
import { HttpError } from '../errors';
import { format, limited, NoContent, textOf, type Routes } from '../schema';
import { accountSettings, recentEventsOf, recordEvent } from '../domain/accountSettings';

const MAX_ALLOW_LIST_ENTRIES = 50;
const RECENT_EVENTS = 10;

/** Protections this stand-in does not offer; the checklist says so rather than pretend. */
const NOT_BUILT = ['Hardware security keys', 'Sign-in alerts by e-mail'];

const deviceParams = v.object({ id: textOf(64) });
const allowListUpdate = limited(IpAllowListUpdate, {
  entries: v.pipe(v.array(v.pipe(v.string(), v.maxLength(64), format('ip-or-range'))), v.maxLength(MAX_ALLOW_LIST_ENTRIES)),
});

export const securityRoutes: Routes = async (app) => {
  const { store, now } = app.service;
  const signedIn = { guard: 'user' } as const;
  const confirmed = { guard: 'user', stepUp: true } as const;

  app.get('/api/v1/devices', { config: signedIn, schema: { response: { 200: Devices } } }, async (request) => {
    const { user, session } = request.caller;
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

  app.delete('/api/v1/devices/:id', { config: signedIn, schema: { params: deviceParams, response: { 204: NoContent } } }, async (request, reply) => {
    const { user } = request.caller;
    const device = store.deviceById(request.params.id);
    if (!device || device.userId !== user.id) throw new HttpError(404, 'No such device.');
    store.signOutDevice(device);
    recordEvent(store, user.id, 'auth.device_signed_out', request.ip, now());
    reply.status(204);
  });

  app.get('/api/v1/security/posture', { config: signedIn, schema: { response: { 200: SecurityPosture } } }, async (request) => {
    const { user } = request.caller;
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

  app.get('/api/v1/security/ip-allowlist', { config: signedIn, schema: { response: { 200: IpAllowList } } }, async (request) => {
    const { user } = request.caller;
    return { entries: accountSettings(store, user.id).allowList, your_ip: request.ip || null };
  });

  app.put('/api/v1/security/ip-allowlist', { config: confirmed, schema: { body: allowListUpdate, response: { 200: IpAllowList } } }, async (request) => {
    const { user } = request.caller;
    const { entries } = request.body;
    if (entries.length === 0) {
      throw new HttpError(422, [{ msg: 'entries: at least one address is needed; remove the list to turn it off', loc: ['body', 'entries'], type: 'too_short' }]);
    }
    const settings = accountSettings(store, user.id);
    settings.allowList = [...new Set(entries.map((entry) => entry.trim()))];
    recordEvent(store, user.id, 'auth.ip_allowlist_saved', request.ip, now());
    return { entries: settings.allowList, your_ip: request.ip || null };
  });

  app.delete('/api/v1/security/ip-allowlist', { config: confirmed, schema: { response: { 204: NoContent } } }, async (request, reply) => {
    const { user } = request.caller;
    accountSettings(store, user.id).allowList = [];
    recordEvent(store, user.id, 'auth.ip_allowlist_removed', request.ip, now());
    reply.status(204);
  });
};

// Telegram approvals: one-time links that tie a chat to the account, and the linked chats.
// The stand-in runs no bot: in dev mode a link is taken up by itself after a few seconds,
// and tests that play the bot do it through /api/v1/dev/telegram/start.
import type { FastifyPluginAsync } from 'fastify';
import type { DetailAnswer, TelegramLink, TelegramStatus } from '../../../contract';
import { HttpError } from '../errors';
import { requireStepUp, requireUser } from '../guards';
import { nullable, object, text, type Static } from '../schema';
import { randomToken, tokenKey } from '../secrets';
import { own } from '../state';
import { accountSettings, recordEvent, settingsState } from '../domain/accountSettings';

export const TELEGRAM_BOT = 'MorleskApprovalBot';
const LINK_SECONDS = 10 * 60;
/** How long the pretend bot takes to see the person tap Start, in dev mode. */
export const AUTO_LINK_SECONDS = 6;

const chatParams = object({ id: text({ maxLength: 32 }) });
const botStart = object({ command: text({ maxLength: 256 }), username: nullable(text({ maxLength: 64 })) }, ['username']);

export const telegramRoutes: FastifyPluginAsync = async (app) => {
  const { store, now, dev, testing } = app.service;
  const state = settingsState(store);
  const configured = Boolean(process.env.TELEGRAM_BOT_TOKEN?.trim()) || dev || testing.playTelegramBot === true;
  const autoLink = dev && testing.playTelegramBot !== true;

  /** Ties the chat to the link's account; false when the link is unknown, spent or expired. */
  function takeUpLink(key: string, username: string | null): boolean {
    const link = own(state.links, key);
    if (!link) return false;
    delete state.links[key];
    if (now() - link.created > LINK_SECONDS * 1000) return false;
    accountSettings(store, link.userId).chats.push({ id: state.nextChatId++, username });
    recordEvent(store, link.userId, 'telegram.chat_linked', null, now());
    return true;
  }

  function settleLinks(): void {
    for (const [key, link] of Object.entries(state.links)) {
      const age = now() - link.created;
      if (age > LINK_SECONDS * 1000) delete state.links[key];
      else if (autoLink && age >= AUTO_LINK_SECONDS * 1000) takeUpLink(key, null);
    }
  }

  app.get('/api/v1/telegram', async (request): Promise<TelegramStatus> => {
    const { user } = requireUser(request);
    settleLinks();
    return { configured, bot: configured ? TELEGRAM_BOT : '', linked: accountSettings(store, user.id).chats };
  });

  // A linked chat can approve trades, so a link takes a fresh confirmation, not just an access token.
  app.post('/api/v1/telegram/link', async (request): Promise<TelegramLink> => {
    const { user } = requireUser(request);
    if (!configured) throw new HttpError(409, "Telegram isn't set up on this server.");
    requireStepUp(request, user);
    settleLinks();
    const token = randomToken(18);
    state.links[tokenKey(token)] = { userId: user.id, created: now() };
    return { url: `https://t.me/${TELEGRAM_BOT}?start=${token}`, command: `/start ${token}` };
  });

  app.delete<{ Params: Static<typeof chatParams> }>('/api/v1/telegram/link/:id', { schema: { params: chatParams } }, async (request, reply) => {
    const { user } = requireUser(request);
    const settings = accountSettings(store, user.id);
    const index = settings.chats.findIndex((chat) => String(chat.id) === request.params.id);
    if (index < 0) throw new HttpError(404, 'That chat is not linked to your account.');
    settings.chats.splice(index, 1);
    recordEvent(store, user.id, 'telegram.chat_unlinked', request.ip, now());
    return reply.status(204).send();
  });

  if (testing.playTelegramBot !== true) return;

  /** Plays the bot: the chat sent "/start <token>". */
  app.post<{ Body: Static<typeof botStart> }>('/api/v1/dev/telegram/start', { schema: { body: botStart } }, async (request): Promise<DetailAnswer> => {
    const token = /^\/start (\S+)$/.exec(request.body.command.trim())?.[1] ?? '';
    if (!takeUpLink(tokenKey(token), request.body.username || null)) throw new HttpError(404, 'That link is unknown, used or expired.');
    return { detail: 'Linked.' };
  });
};

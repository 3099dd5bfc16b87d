// Telegram approvals: one-time links that tie a chat to the account, and the linked chats.
// The stand-in runs no bot: in dev mode a link is taken up by itself after a few seconds,
// and tests that play the bot do it through /api/v1/dev/telegram/start.
import * as v from 'valibot';
import { DetailAnswer, TelegramLink, TelegramStatus } from '../../../contract';
import { HttpError } from '../errors';
import { NoContent, textOf, type Routes } from '../schema';
import { randomToken, tokenKey } from '../secrets';
import { own } from '../state';
import { accountSettings, recordEvent, settingsState } from '../domain/accountSettings';

export const TELEGRAM_BOT = 'MorleskApprovalBot';
const LINK_SECONDS = 10 * 60;
/** How long the pretend bot takes to see the person tap Start, in dev mode. */
export const AUTO_LINK_SECONDS = 6;

const chatParams = v.object({ id: textOf(32) });
/** What the bot hears when a chat taps Start: the stand-in's own aid, no record of the contract. */
const botStart = v.object({ command: textOf(256), username: v.nullish(textOf(64)) });

export const telegramRoutes: Routes = async (app) => {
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

  app.get('/api/v1/telegram', { config: { guard: 'user' }, schema: { response: { 200: TelegramStatus } } }, async (request) => {
    const { user } = request.caller;
    settleLinks();
    return { configured, bot: configured ? TELEGRAM_BOT : '', linked: accountSettings(store, user.id).chats };
  });

  // A linked chat can approve trades, so a link takes a fresh confirmation, not just an access token.
  const linkRoute = {
    config: { guard: 'user', stepUp: true },
    schema: { response: { 200: TelegramLink } },
    // Before the confirmation: there is nothing to confirm on a server without the bot.
    preHandler: async () => {
      if (!configured) throw new HttpError(409, "Telegram isn't set up on this server.");
    },
  } as const;
  app.post('/api/v1/telegram/link', linkRoute, async (request) => {
    const { user } = request.caller;
    settleLinks();
    const token = randomToken(18);
    state.links[tokenKey(token)] = { userId: user.id, created: now() };
    return { url: `https://t.me/${TELEGRAM_BOT}?start=${token}`, command: `/start ${token}` };
  });

  const unlink = { config: { guard: 'user' }, schema: { params: chatParams, response: { 204: NoContent } } } as const;
  app.delete('/api/v1/telegram/link/:id', unlink, async (request, reply) => {
    const { user } = request.caller;
    const settings = accountSettings(store, user.id);
    const index = settings.chats.findIndex((chat) => String(chat.id) === request.params.id);
    if (index < 0) throw new HttpError(404, 'That chat is not linked to your account.');
    settings.chats.splice(index, 1);
    recordEvent(store, user.id, 'telegram.chat_unlinked', request.ip, now());
    reply.status(204);
  });

  if (testing.playTelegramBot !== true) return;

  /** Plays the bot: the chat sent "/start <token>". */
  app.post('/api/v1/dev/telegram/start', { config: { guard: 'anyone' }, schema: { body: botStart, response: { 200: DetailAnswer } } }, async (request) => {
    const token = /^\/start (\S+)$/.exec(request.body.command.trim())?.[1] ?? '';
    if (!takeUpLink(tokenKey(token), request.body.username || null)) throw new HttpError(404, 'That link is unknown, used or expired.');
    return { detail: 'Linked.' };
  });
};

import type { FastifyInstance } from 'fastify';
import { afterEach, describe, expect, it } from 'vitest';
import type { Session, TelegramLink, TelegramStatus } from '../../../contract';
import { hashPassword } from '../secrets';
import { buildServer, type ServerOptions } from '../server';
import { call, manualClock, PASSWORD, session, signIn, stepUpGrant, testServer } from '../testing';
import { AUTO_LINK_SECONDS, TELEGRAM_BOT } from './telegram';

let app: FastifyInstance;
const clock = manualClock();

/** A server where the test plays the bot ('bot'), a development server, or a plain one. */
async function start(kind: 'bot' | 'dev' | 'plain'): Promise<string> {
  const options: ServerOptions = { now: clock.now };
  app = kind === 'bot' ? await testServer(options) : await buildServer({ ...options, dev: kind === 'dev' });
  if (kind !== 'plain') return (await session(app, 'ann@example.com')).access_token;
  // Without dev aids there is no outbox to verify through: the account is made verified.
  app.service.store.addUser('ann@example.com', await hashPassword(PASSWORD), true);
  return ((await signIn(app, 'ann@example.com')).json() as Session).access_token;
}

afterEach(() => app.close());

const status = async (token: string) => (await call(app, { url: '/api/v1/telegram', token })).json() as TelegramStatus;
const askForLink = (token: string, stepUp?: string) => call(app, { method: 'POST', url: '/api/v1/telegram/link', token, stepUp });
const link = async (token: string) => (await askForLink(token, await stepUpGrant(app, token))).json() as TelegramLink;
const playBot = (command: string, username: string | null = 'ann_t') =>
  call(app, { method: 'POST', url: '/api/v1/dev/telegram/start', body: { command, username } });

describe('telegram links the test plays the bot for', () => {
  it('a link names the bot, and the chat appears once the bot is started with it', async () => {
    const token = await start('bot');
    expect(await status(token)).toEqual({ configured: true, bot: TELEGRAM_BOT, linked: [] });

    const answer = await link(token);
    const startToken = answer.command.replace('/start ', '');
    expect(answer.url).toBe(`https://t.me/${TELEGRAM_BOT}?start=${startToken}`);
    expect(startToken).toMatch(/^[A-Za-z0-9_-]{1,64}$/);

    clock.advance(AUTO_LINK_SECONDS * 10);
    expect((await status(token)).linked).toEqual([]);
    expect((await playBot(answer.command)).statusCode).toBe(200);
    const linked = (await status(token)).linked;
    expect(linked).toEqual([{ id: expect.any(Number), username: 'ann_t' }]);
  });

  it('a link takes a fresh confirmation, since a linked chat can approve trades', async () => {
    const token = await start('bot');
    const bare = await askForLink(token);
    expect(bare.statusCode).toBe(403);
    expect(bare.json()).toEqual({ detail: { error: 'step_up_required' } });
    expect((await askForLink(token, 'made-up')).statusCode).toBe(403);
    expect(app.service.state.settings.links).toEqual({});
    expect((await askForLink(token, await stepUpGrant(app, token))).statusCode).toBe(200);
  });

  it.each([
    ['used twice', 0, 2],
    ['older than 10 minutes', 601, 1],
  ])('a link %s is refused', async (_case, waitSeconds, uses) => {
    const token = await start('bot');
    const answer = await link(token);
    clock.advance(waitSeconds);
    for (let use = 1; use < uses; use += 1) await playBot(answer.command);
    expect((await playBot(answer.command)).statusCode).toBe(404);
    expect((await status(token)).linked).toHaveLength(uses - 1);
  });

  it('unlinks a chat of this account only', async () => {
    const token = await start('bot');
    await playBot((await link(token)).command);
    const [chat] = (await status(token)).linked;
    const bob = (await session(app, 'bob@example.com')).access_token;

    const foreign = await call(app, { method: 'DELETE', url: `/api/v1/telegram/link/${chat?.id}`, token: bob });
    expect(foreign.statusCode).toBe(404);
    const own = await call(app, { method: 'DELETE', url: `/api/v1/telegram/link/${chat?.id}`, token });
    expect(own.statusCode).toBe(204);
    expect((await status(token)).linked).toEqual([]);
  });
});

describe('telegram without a test playing the bot', () => {
  it('in dev mode a link is taken up by itself after a few seconds', async () => {
    const token = await start('dev');
    await link(token);
    clock.advance(AUTO_LINK_SECONDS - 1);
    expect((await status(token)).linked).toEqual([]);
    clock.advance(1);
    expect((await status(token)).linked).toEqual([{ id: expect.any(Number), username: null }]);
    expect((await call(app, { method: 'POST', url: '/api/v1/dev/telegram/start', body: { command: '/start x' } })).statusCode).toBe(404);
  });

  it('without a bot it says Telegram is not set up and gives no link', async () => {
    const saved = process.env.TELEGRAM_BOT_TOKEN;
    delete process.env.TELEGRAM_BOT_TOKEN;
    try {
      const token = await start('plain');
      expect(await status(token)).toEqual({ configured: false, bot: '', linked: [] });
      expect((await call(app, { method: 'POST', url: '/api/v1/telegram/link', token })).statusCode).toBe(409);
    } finally {
      if (saved !== undefined) process.env.TELEGRAM_BOT_TOKEN = saved;
    }
  });
});

import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TelegramLink, TelegramStatus } from '../../contract';
import { signedInService } from '../testing/signedIn';
import { json, type RecordedWire, type RouteHandler, type WireCall } from '../testing/wire';
import { safeHttpsUrl, TelegramApprovalsPanel } from './TelegramApprovalsPanel';

const none: TelegramStatus = { configured: true, bot: 'morlesk_bot', linked: [] };
const httpsLink: TelegramLink = { url: 'https://t.me/morlesk_bot?start=abc', command: '/start abc' };

const statusLoads = (wire: RecordedWire) => wire.road().filter((r) => r === 'GET /api/v1/telegram').length;

/** The status route answers whatever `status` gives at the time of each call. */
function serve(status: (call: WireCall) => Response, extra: Record<string, RouteHandler> = {}): RecordedWire {
  return signedInService({
    'GET /api/v1/telegram': status,
    'POST /api/v1/telegram/link': () => json(200, httpsLink),
    ...extra,
  });
}

const answering = (status: () => TelegramStatus) => () => json(200, status());

describe('telegram panel', () => {
  it('explains the set-up when Telegram is not configured, with no button', async () => {
    serve(answering(() => ({ configured: false, bot: '', linked: [] })));
    render(<TelegramApprovalsPanel />);
    expect(await screen.findByText(/Telegram isn't set up on this server yet/)).toHaveClass('alert', 'info');
    expect(screen.getByText('TELEGRAM_BOT_TOKEN').tagName).toBe('CODE');
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
    expect(screen.getByText(/Only a chat you connect from here can approve your trades/)).toBeInTheDocument();
  });

  it('lists linked chats, with or without a user name', async () => {
    serve(answering(() => ({ ...none, linked: [{ id: 1, username: 'ana' }, { id: 2, username: null }] })));
    render(<TelegramApprovalsPanel />);
    expect(await screen.findByText(/^Connected as @ana/)).toBeInTheDocument();
    expect(screen.getAllByText(/^Connected/).map((row) => row.textContent)).toEqual([
      'Connected as @ana active',
      'Connected active',
    ]);
    expect(screen.getByRole('button', { name: 'Connect another chat' })).toBeInTheDocument();
  });

  it('shows the first load failure in place of the card', async () => {
    serve(() => json(502, { detail: 'Telegram is unreachable' }));
    render(<TelegramApprovalsPanel />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Telegram is unreachable');
  });

  it('unlinks with the chat id as one path segment, then loads the status', async () => {
    let linked = [{ id: 'chat/7', username: 'ana' }];
    const wire = serve(answering(() => ({ ...none, linked })), {
      'DELETE /api/v1/telegram/link/chat%2F7': () => {
        linked = [];
        return json(204);
      },
    });
    render(<TelegramApprovalsPanel />);
    await userEvent.click(await screen.findByRole('button', { name: 'Disconnect' }));
    expect(await screen.findByRole('button', { name: 'Connect Telegram' })).toBeInTheDocument();
    expect(wire.road()).toEqual([
      'GET /api/v1/telegram',
      'DELETE /api/v1/telegram/link/chat%2F7',
      'GET /api/v1/telegram',
    ]);
  });
});

describe('link box', () => {
  it.each([
    { kind: 'an https', url: 'https://t.me/morlesk_bot?start=abc', link: 'https://t.me/morlesk_bot?start=abc' },
    { kind: 'a javascript:', url: 'javascript:alert(1)', link: null },
    { kind: 'a plain http', url: 'http://t.me/morlesk_bot', link: null },
    { kind: 'a relative', url: 't.me/morlesk_bot', link: null },
    { kind: 'no', url: undefined, link: null },
  ])('$kind address gives the link $link', ({ url, link }) => {
    expect(safeHttpsUrl(url)).toBe(link);
  });

  it('opens an https link in a new window without a way back', async () => {
    serve(answering(() => none));
    render(<TelegramApprovalsPanel />);
    await userEvent.click(await screen.findByRole('button', { name: 'Connect Telegram' }));
    const link = await screen.findByRole('link', { name: 'https://t.me/morlesk_bot?start=abc' });
    expect(link).toHaveAttribute('href', 'https://t.me/morlesk_bot?start=abc');
    expect(link).toHaveAttribute('target', '_blank');
    expect(link).toHaveAttribute('rel', 'noopener noreferrer');
    expect(screen.getByText(/The link works once and lasts 10 minutes/)).toBeInTheDocument();
  });

  it.each([
    ['no url', { command: '/start abc' }],
    ['a url that is not https', { url: 'javascript:alert(1)', command: '/start abc' }],
  ])('with %s it shows the command to send to the bot, as text', async (_case, answer) => {
    serve(answering(() => none), { 'POST /api/v1/telegram/link': () => json(200, answer) });
    render(<TelegramApprovalsPanel />);
    await userEvent.click(await screen.findByRole('button', { name: 'Connect Telegram' }));
    const command = await screen.findByText('/start abc');
    expect(command.tagName).toBe('CODE');
    expect(command.parentElement).toHaveTextContent('In Telegram, send this to @morlesk_bot: /start abc');
    expect(screen.queryByRole('link')).not.toBeInTheDocument();
  });

  it('a failed link request shows its error', async () => {
    serve(answering(() => none), {
      'POST /api/v1/telegram/link': () => json(503, { detail: 'Telegram bot is offline' }),
    });
    render(<TelegramApprovalsPanel />);
    await userEvent.click(await screen.findByRole('button', { name: 'Connect Telegram' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Telegram bot is offline');
    expect(screen.queryByText(/Open this link on your phone/)).not.toBeInTheDocument();
  });
});

describe('polling for the new chat', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

  async function mountAndLink(status: (call: WireCall) => Response, extra: Record<string, RouteHandler> = {}) {
    const wire = serve(status, extra);
    const view = render(<TelegramApprovalsPanel />);
    await tick(0);
    const button = screen.getByRole('button', { name: /^Connect/ });
    fireEvent.click(button);
    await tick(0);
    return { wire, view };
  }

  it('does not poll before a link is asked for', async () => {
    const wire = serve(answering(() => none));
    render(<TelegramApprovalsPanel />);
    await tick(20_000);
    expect(statusLoads(wire)).toBe(1);
  });

  it('polls every 4 seconds after a link request and stops when the panel goes away', async () => {
    const { wire, view } = await mountAndLink(answering(() => none));
    expect(statusLoads(wire)).toBe(1);
    await tick(3_999);
    expect(statusLoads(wire)).toBe(1);
    await tick(1);
    expect(statusLoads(wire)).toBe(2);
    await tick(8_000);
    expect(statusLoads(wire)).toBe(4);

    view.unmount();
    await tick(20_000);
    expect(statusLoads(wire)).toBe(4);
  });

  it('a new link request restarts the 4-second count', async () => {
    const { wire } = await mountAndLink(answering(() => none));
    await tick(3_000);
    fireEvent.click(screen.getByRole('button', { name: 'Connect Telegram' }));
    await tick(0);
    await tick(3_999);
    expect(statusLoads(wire)).toBe(1);
    await tick(1);
    expect(statusLoads(wire)).toBe(2);
  });

  it('hides the link box once a new chat is listed, and keeps polling', async () => {
    let linked: TelegramStatus['linked'] = [];
    const { wire } = await mountAndLink(answering(() => ({ ...none, linked })));
    expect(screen.getByText(/Open this link on your phone/)).toBeInTheDocument();

    linked = [{ id: 42, username: 'ana' }];
    await tick(4_000);
    expect(screen.getByText(/^Connected as @ana/)).toBeInTheDocument();
    expect(screen.queryByText(/Open this link on your phone/)).not.toBeInTheDocument();
    await tick(4_000);
    expect(statusLoads(wire)).toBe(3);
  });

  it('keeps the box while the only change is an unlinked earlier chat', async () => {
    let linked: TelegramStatus['linked'] = [{ id: 1, username: 'old' }];
    await mountAndLink(answering(() => ({ ...none, linked })), {
      'DELETE /api/v1/telegram/link/1': () => {
        linked = [];
        return json(204);
      },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await tick(0);
    expect(screen.queryByText(/^Connected/)).not.toBeInTheDocument();
    expect(screen.getByText(/Open this link on your phone/)).toBeInTheDocument();
  });

  it("a failed poll's error shows, and goes away when a later poll succeeds", async () => {
    let failing = false;
    await mountAndLink(() => (failing ? json(502, { detail: 'Status unavailable' }) : json(200, none)));
    failing = true;
    await tick(4_000);
    expect(screen.getByRole('alert')).toHaveTextContent('Status unavailable');
    failing = false;
    await tick(4_000);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(screen.getByText(/Open this link on your phone/)).toBeInTheDocument();
  });

  it('a failed unlink keeps its error through later good polls', async () => {
    await mountAndLink(answering(() => ({ ...none, linked: [{ id: 1, username: 'ana' }] })), {
      'DELETE /api/v1/telegram/link/1': () => json(500, { detail: 'Could not unlink' }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await tick(0);
    await tick(4_000);
    expect(screen.getByRole('alert')).toHaveTextContent('Could not unlink');
    expect(screen.getByText(/^Connected as @ana/)).toBeInTheDocument();
  });
});

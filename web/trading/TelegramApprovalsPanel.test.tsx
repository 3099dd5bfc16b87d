import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, apiRequest } from '../core/api';
import type { TelegramLink, TelegramStatus } from '../../contract';
import { fakeApiRequests, type ApiRoute } from '../testing/fakeApi';
import { safeHttpsUrl, TelegramApprovalsPanel } from './TelegramApprovalsPanel';

vi.mock('../core/api', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../core/api')>();
  return { ...actual, apiRequest: vi.fn() };
});

const none: TelegramStatus = { configured: true, bot: 'morlesk_bot', linked: [] };
const httpsLink: TelegramLink = { url: 'https://t.me/morlesk_bot?start=abc', command: '/start abc' };

const statusLoads = (sent: { method: string; path: string }[]) =>
  sent.filter((r) => r.method === 'GET' && r.path === '/api/v1/telegram').length;

function serve(status: () => TelegramStatus, extra: Record<string, ApiRoute> = {}) {
  return fakeApiRequests(apiRequest, {
    'GET /api/v1/telegram': () => status(),
    'POST /api/v1/telegram/link': () => httpsLink,
    ...extra,
  });
}

beforeEach(() => {
  vi.mocked(apiRequest).mockReset();
});

describe('telegram panel', () => {
  it('explains the set-up when Telegram is not configured, with no button', async () => {
    serve(() => ({ configured: false, bot: '', linked: [] }));
    render(<TelegramApprovalsPanel />);
    expect(await screen.findByText(/Telegram isn't set up on this server yet/)).toHaveClass('alert', 'info');
    expect(screen.getByText('TELEGRAM_BOT_TOKEN').tagName).toBe('CODE');
    expect(screen.queryByRole('button')).not.toBeInTheDocument();
    expect(screen.getByText(/Only a chat you connect from here can approve your trades/)).toBeInTheDocument();
  });

  it('lists linked chats, with or without a user name', async () => {
    serve(() => ({ ...none, linked: [{ id: 1, username: 'ana' }, { id: 2, username: null }] }));
    render(<TelegramApprovalsPanel />);
    expect(await screen.findByText(/^Connected as @ana/)).toBeInTheDocument();
    expect(screen.getAllByText(/^Connected/).map((row) => row.textContent)).toEqual([
      'Connected as @ana active',
      'Connected active',
    ]);
    expect(screen.getByRole('button', { name: 'Connect another chat' })).toBeInTheDocument();
  });

  it('shows the first load failure in place of the card', async () => {
    serve(() => {
      throw new ApiError(502, 'Telegram is unreachable');
    });
    render(<TelegramApprovalsPanel />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Telegram is unreachable');
  });

  it('unlinks with the chat id as one path segment, then loads the status', async () => {
    let linked = [{ id: 'chat/7', username: 'ana' }];
    const sent = serve(() => ({ ...none, linked }), {
      'DELETE /api/v1/telegram/link/chat%2F7': () => {
        linked = [];
        return undefined;
      },
    });
    render(<TelegramApprovalsPanel />);
    await userEvent.click(await screen.findByRole('button', { name: 'Disconnect' }));
    expect(await screen.findByRole('button', { name: 'Connect Telegram' })).toBeInTheDocument();
    expect(sent.map((r) => `${r.method} ${r.path}`)).toEqual([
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
    serve(() => none);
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
    serve(() => none, { 'POST /api/v1/telegram/link': () => answer });
    render(<TelegramApprovalsPanel />);
    await userEvent.click(await screen.findByRole('button', { name: 'Connect Telegram' }));
    const command = await screen.findByText('/start abc');
    expect(command.tagName).toBe('CODE');
    expect(command.parentElement).toHaveTextContent('In Telegram, send this to @morlesk_bot: /start abc');
    expect(screen.queryByRole('link')).not.toBeInTheDocument();
  });

  it('a failed link request shows its error', async () => {
    serve(() => none, {
      'POST /api/v1/telegram/link': () => {
        throw new ApiError(503, 'Telegram bot is offline');
      },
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

  async function mountAndLink(status: () => TelegramStatus, extra: Record<string, ApiRoute> = {}) {
    const sent = serve(status, extra);
    const view = render(<TelegramApprovalsPanel />);
    await tick(0);
    const button = screen.getByRole('button', { name: /^Connect/ });
    fireEvent.click(button);
    await tick(0);
    return { sent, view };
  }

  it('does not poll before a link is asked for', async () => {
    const sent = serve(() => none);
    render(<TelegramApprovalsPanel />);
    await tick(20_000);
    expect(statusLoads(sent)).toBe(1);
  });

  it('polls every 4 seconds after a link request and stops when the panel goes away', async () => {
    const { sent, view } = await mountAndLink(() => none);
    expect(statusLoads(sent)).toBe(1);
    await tick(3_999);
    expect(statusLoads(sent)).toBe(1);
    await tick(1);
    expect(statusLoads(sent)).toBe(2);
    await tick(8_000);
    expect(statusLoads(sent)).toBe(4);

    view.unmount();
    await tick(20_000);
    expect(statusLoads(sent)).toBe(4);
  });

  it('a new link request restarts the 4-second count', async () => {
    const { sent } = await mountAndLink(() => none);
    await tick(3_000);
    fireEvent.click(screen.getByRole('button', { name: 'Connect Telegram' }));
    await tick(0);
    await tick(3_999);
    expect(statusLoads(sent)).toBe(1);
    await tick(1);
    expect(statusLoads(sent)).toBe(2);
  });

  it('hides the link box once a new chat is listed, and keeps polling', async () => {
    let linked: TelegramStatus['linked'] = [];
    const { sent } = await mountAndLink(() => ({ ...none, linked }));
    expect(screen.getByText(/Open this link on your phone/)).toBeInTheDocument();

    linked = [{ id: 42, username: 'ana' }];
    await tick(4_000);
    expect(screen.getByText(/^Connected as @ana/)).toBeInTheDocument();
    expect(screen.queryByText(/Open this link on your phone/)).not.toBeInTheDocument();
    await tick(4_000);
    expect(statusLoads(sent)).toBe(3);
  });

  it('keeps the box while the only change is an unlinked earlier chat', async () => {
    let linked: TelegramStatus['linked'] = [{ id: 1, username: 'old' }];
    await mountAndLink(() => ({ ...none, linked }), {
      'DELETE /api/v1/telegram/link/1': () => {
        linked = [];
        return undefined;
      },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await tick(0);
    expect(screen.queryByText(/^Connected/)).not.toBeInTheDocument();
    expect(screen.getByText(/Open this link on your phone/)).toBeInTheDocument();
  });

  it("a failed poll's error shows, and goes away when a later poll succeeds", async () => {
    let failing = false;
    await mountAndLink(() => {
      if (failing) throw new ApiError(502, 'Status unavailable');
      return none;
    });
    failing = true;
    await tick(4_000);
    expect(screen.getByRole('alert')).toHaveTextContent('Status unavailable');
    failing = false;
    await tick(4_000);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(screen.getByText(/Open this link on your phone/)).toBeInTheDocument();
  });

  it('a failed unlink keeps its error through later good polls', async () => {
    await mountAndLink(() => ({ ...none, linked: [{ id: 1, username: 'ana' }] }), {
      'DELETE /api/v1/telegram/link/1': () => {
        throw new ApiError(500, 'Could not unlink');
      },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await tick(0);
    await tick(4_000);
    expect(screen.getByRole('alert')).toHaveTextContent('Could not unlink');
    expect(screen.getByText(/^Connected as @ana/)).toBeInTheDocument();
  });
});

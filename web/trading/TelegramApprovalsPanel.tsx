import { useEffect, useRef, useState } from 'react';
import { errorMessage } from '../core/api';
import type { TelegramChat, TelegramLink, TelegramStatus } from '../../contract';
import { ErrorBox } from '../core/NoticeBox';
import { loadTelegramStatus, requestTelegramLink, unlinkTelegramChat } from './api';

const TELEGRAM_POLL_MS = 4000;

interface PendingLink {
  answer: TelegramLink;
  /** The chats linked when the link was asked for; a chat outside this set means it worked. */
  linkedBefore: readonly string[];
}

interface PanelError {
  text: string;
  /** A failed status load; the next good load makes it stale. */
  fromLoad: boolean;
}

/** Only an https address becomes a link; anything else is shown as text. */
export function safeHttpsUrl(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    return new URL(url).protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

function chatKey(chat: TelegramChat): string {
  return String(chat.id);
}

function linkedOf(status: TelegramStatus | null): readonly TelegramChat[] {
  return status?.linked ?? [];
}

export function TelegramApprovalsPanel() {
  const [status, setStatus] = useState<TelegramStatus | null>(null);
  const [pending, setPending] = useState<PendingLink | null>(null);
  const [error, setError] = useState<PanelError | null>(null);
  const poll = useRef<ReturnType<typeof setInterval> | undefined>(undefined);
  const mounted = useRef(true);

  async function loadStatus(): Promise<void> {
    try {
      const next = await loadTelegramStatus();
      if (!mounted.current) return;
      setStatus(next);
      setError((current) => (current?.fromLoad ? null : current));
    } catch (e) {
      if (mounted.current) setError({ text: errorMessage(e), fromLoad: true });
    }
  }

  useEffect(() => {
    mounted.current = true;
    void loadStatus();
    return () => {
      mounted.current = false;
      clearInterval(poll.current);
      poll.current = undefined;
    };
  }, []);

  async function requestLink(): Promise<void> {
    setError(null);
    const linkedBefore = linkedOf(status).map(chatKey);
    try {
      const answer = await requestTelegramLink();
      if (!mounted.current) return;
      setPending({ answer, linkedBefore });
      clearInterval(poll.current);
      poll.current = setInterval(() => void loadStatus(), TELEGRAM_POLL_MS);
    } catch (e) {
      if (mounted.current) setError({ text: errorMessage(e), fromLoad: false });
    }
  }

  async function unlink(chat: TelegramChat): Promise<void> {
    try {
      await unlinkTelegramChat(chat.id);
    } catch (e) {
      if (mounted.current) setError({ text: errorMessage(e), fromLoad: false });
      return;
    }
    await loadStatus();
  }

  if (!status) {
    return error ? <ErrorBox text={error.text} /> : <div className="skel" />;
  }

  const linked = linkedOf(status);
  const waiting =
    pending !== null && !linked.some((chat) => !pending.linkedBefore.includes(chatKey(chat)));

  return (
    <div className="card stack sm">
      <h2>Approve trades from Telegram</h2>
      <p className="muted">
        When a strategy that asks first finds a trade, you get a Telegram message with <b>Approve</b>, <b>No</b> and{' '}
        <b>Why?</b> buttons. Nothing is traded unless you tap Approve. Stop losses and profit targets on trades you
        approved still run on their own.
      </p>
      <ErrorBox text={error?.text} />
      {status.configured ? (
        <>
          {linked.map((chat) => (
            <div key={chatKey(chat)} className="row between">
              <span>
                Connected{chat.username ? ` as @${chat.username}` : ''} <span className="chip ok">active</span>
              </span>
              <button type="button" className="btn ghost sm" onClick={() => void unlink(chat)}>
                Disconnect
              </button>
            </div>
          ))}
          {waiting && <LinkBox answer={pending.answer} bot={status.bot} />}
          <div>
            <button type="button" className="btn primary" onClick={() => void requestLink()}>
              {linked.length === 0 ? 'Connect Telegram' : 'Connect another chat'}
            </button>
          </div>
        </>
      ) : (
        <div className="alert info">
          Telegram isn't set up on this server yet. The operator creates a free bot with <b>@BotFather</b> in Telegram
          and puts its token in the <code>.env</code> file as <code>TELEGRAM_BOT_TOKEN</code>, then restarts Morlesk.
        </div>
      )}
      <p className="fine">
        Only a chat you connect from here can approve your trades. Anyone who gets into your Telegram could approve them
        too, so keep it locked.
      </p>
    </div>
  );
}

function LinkBox({ answer, bot }: { answer: TelegramLink; bot: string }) {
  const url = safeHttpsUrl(answer.url);
  return (
    <div className="alert info">
      {url ? (
        <>
          Open this link on your phone and tap <b>Start</b>:{' '}
          <a href={url} target="_blank" rel="noopener noreferrer">
            {url}
          </a>
        </>
      ) : (
        <>
          In Telegram, send this to @{bot}: <code>{answer.command ?? answer.url ?? ''}</code>
        </>
      )}
      <div className="fine">The link works once and lasts 10 minutes. This page updates when you&apos;re connected.</div>
    </div>
  );
}

import { useState } from 'react';
import { errorMessage } from '../core/api';
import type { TelegramChat, TelegramLink, TelegramStatus } from '../../contract';
import { ErrorBox } from '../core/NoticeBox';
import { useLoad } from '../core/useLoad';
import { loadTelegramStatus, requestTelegramLink, unlinkTelegramChat } from './api';

const TELEGRAM_POLL_MS = 4000;

interface PendingLink {
  answer: TelegramLink;
  /** The chats linked when the link was asked for; a chat outside this set means it worked. */
  linkedBefore: readonly string[];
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

function linkedOf(status: TelegramStatus | undefined): readonly TelegramChat[] {
  return status?.linked ?? [];
}

export function TelegramApprovalsPanel() {
  const [pending, setPending] = useState<PendingLink | null>(null);
  // A failed link request or unlink; a failed status load is the load's own and goes with the next good one.
  const [actionError, setActionError] = useState('');
  // Polls only while a link is out, every 4 s from the latest request.
  const telegram = useLoad(loadTelegramStatus, { pollMs: pending ? TELEGRAM_POLL_MS : undefined, pollFrom: pending });
  const status = telegram.value;
  const error = actionError || (telegram.state.status === 'failed' ? telegram.state.message : '');

  async function requestLink(): Promise<void> {
    setActionError('');
    const linkedBefore = linkedOf(status).map(chatKey);
    try {
      setPending({ answer: await requestTelegramLink(), linkedBefore });
    } catch (e) {
      setActionError(errorMessage(e));
    }
  }

  async function unlink(chat: TelegramChat): Promise<void> {
    try {
      await unlinkTelegramChat(chat.id);
    } catch (e) {
      setActionError(errorMessage(e));
      return;
    }
    await telegram.reload().catch(() => undefined);
  }

  if (!status) {
    return error ? <ErrorBox text={error} /> : <div className="skel" />;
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
      <ErrorBox text={error} />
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

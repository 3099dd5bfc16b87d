import { useRef, useState, type FormEvent } from 'react';
import { errorMessage, setHumanCheckToken } from '../core/api';
import { Brand } from '../core/Brand';
import { NoticeBox } from '../core/NoticeBox';
import type { Notice } from '../core/notice';
import { useLoad } from '../core/useLoad';
import { EmailField, PasswordField } from './fields';
import type { HashRouteName } from './hashRoute';
import { HumanCheck } from './HumanCheck';
import { requestPasswordReset, resetPassword, verifyEmail } from './api';

export interface EmailLinkScreenProps {
  route: HashRouteName;
  token: string;
  done: () => void;
}

/** The service's words for a success, when it sent some worth showing. */
function successText(detail: string | undefined, fallback: string): string {
  return detail?.trim() ? detail : fallback;
}

const HEADINGS: Record<HashRouteName, string> = {
  verify: 'Verify your email',
  forgot: 'Forgot your password?',
  reset: 'Choose a new password',
};

interface RouteNotice {
  /** The route and token the outcome belongs to; an outcome for another link is not shown. */
  link: string;
  notice: Notice;
}

/** What a request of the screen ends in: the service's words or the fallback, or the failure's sentence. */
async function outcomeOf(link: string, call: () => Promise<string | undefined>, okText: string): Promise<RouteNotice> {
  try {
    return { link, notice: { kind: 'ok', text: successText(await call(), okText) } };
  } catch (error) {
    return { link, notice: { kind: 'err', text: errorMessage(error) } };
  }
}

export function EmailLinkScreen({ route, token, done }: EmailLinkScreenProps) {
  const [email, setEmail] = useState('');
  const [newPassword, setNewPassword] = useState('');
  // `link` stands for route and token together.
  const link = `${route}?${token}`;
  // A one-time token is spent by its first use: effects that run twice share the one post in flight.
  const posting = useRef<{ link: string; outcome: Promise<RouteNotice> } | null>(null);

  function verifyOnce(): Promise<RouteNotice> {
    if (posting.current?.link === link) return posting.current.outcome;
    const entry = { link, outcome: outcomeOf(link, () => verifyEmail(token), 'Verified.') };
    posting.current = entry;
    void entry.outcome.finally(() => {
      if (posting.current === entry) posting.current = null;
    });
    return entry.outcome;
  }

  // The verify route posts its token when shown and for every new link. Only the answer to the
  // latest request may set the notice; a new request clears it.
  const outcome = useLoad(verifyOnce, { key: link, when: route === 'verify' });
  const shown = outcome.busy ? undefined : outcome.value;
  const notice = shown?.link === link ? shown.notice : null;

  function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (!event.currentTarget.checkValidity()) return;
    if (route === 'forgot') void outcome.send(() => outcomeOf(link, () => requestPasswordReset(email), 'Done.'));
    else if (route === 'reset') void outcome.send(() => outcomeOf(link, () => resetPassword(token, newPassword), 'Done.'));
  }

  function backToSignIn() {
    window.location.hash = '';
    done();
  }

  return (
    <div className="auth-wrap">
      <form className="card auth" onSubmit={submit}>
        <Brand />
        <h1>{HEADINGS[route]}</h1>
        {route === 'forgot' && (
          <>
            <HumanCheck onToken={setHumanCheckToken} />
            <EmailField autoComplete="email" value={email} onChange={setEmail} />
          </>
        )}
        {route === 'reset' && (
          <PasswordField
            label="New password (12+ characters)"
            autoComplete="new-password"
            autoFocus
            value={newPassword}
            onChange={setNewPassword}
          />
        )}
        <NoticeBox notice={notice} />
        {route !== 'verify' && (
          <button type="submit" className="btn primary">
            {route === 'forgot' ? 'Send reset link' : 'Update password'}
          </button>
        )}
        <button type="button" className="link" onClick={backToSignIn}>
          Back to sign in
        </button>
      </form>
    </div>
  );
}

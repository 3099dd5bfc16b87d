import { useEffect, useRef, useState, type FormEvent } from 'react';
import { errorMessage, setHumanCheckToken } from '../core/api';
import { Brand } from '../core/Brand';
import { NoticeBox } from '../core/NoticeBox';
import type { Notice } from '../core/notice';
import { useLatestRequest } from '../core/useLatestRequest';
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

export function EmailLinkScreen({ route, token, done }: EmailLinkScreenProps) {
  const [outcome, setOutcome] = useState<RouteNotice | null>(null);
  const [email, setEmail] = useState('');
  const [newPassword, setNewPassword] = useState('');
  // Only the answer to the latest request may set the notice.
  const latest = useLatestRequest();
  const verifiedLink = useRef<string | null>(null);
  const link = `${route}?${token}`;

  async function send(call: () => Promise<string | undefined>, okText: string) {
    const current = latest.begin();
    let notice: Notice;
    try {
      notice = { kind: 'ok', text: successText(await call(), okText) };
    } catch (error) {
      notice = { kind: 'err', text: errorMessage(error) };
    }
    if (current()) setOutcome({ link, notice });
  }

  // `link` stands for route and token together.
  useEffect(() => {
    if (route !== 'verify') {
      verifiedLink.current = null;
      return;
    }
    // A one-time token is spent by its first use: post it once per link, even when effects run twice.
    if (verifiedLink.current === link) return;
    verifiedLink.current = link;
    void send(() => verifyEmail(token), 'Verified.');
  }, [link]);

  function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (!event.currentTarget.checkValidity()) return;
    setOutcome(null);
    if (route === 'forgot') void send(() => requestPasswordReset(email), 'Done.');
    else if (route === 'reset') void send(() => resetPassword(token, newPassword), 'Done.');
  }

  function backToSignIn() {
    window.location.hash = '';
    done();
  }

  const notice = outcome?.link === link ? outcome.notice : null;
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

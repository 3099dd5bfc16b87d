import { useState, type FormEvent } from 'react';
import { codedDetail, errorMessage, login, loginWithGoogle, setHumanCheckToken } from '../core/api';
import { Brand } from '../core/Brand';
import { NoticeBox } from '../core/NoticeBox';
import { MFA_REQUIRED, type RegisterRequest } from '../../contract';
import type { Notice } from '../core/notice';
import { EmailField, PasswordField } from './fields';
import { focusOnMount } from '../core/focus';
import { GoogleSignInButton } from './GoogleSignInButton';
import { HumanCheck } from './HumanCheck';
import { findDevVerifyToken, postVerifyToken, register } from './api';
import { TERMS_VERSION } from './terms';

type Mode = 'login' | 'register';

function isMfaRequired(error: unknown): boolean {
  return codedDetail(error)?.error === MFA_REQUIRED;
}

export interface SignInScreenProps {
  onDone: () => void;
}

export function SignInScreen({ onDone }: SignInScreenProps) {
  const [mode, setMode] = useState<Mode>('login');
  const [agreed, setAgreed] = useState(false);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [codeStep, setCodeStep] = useState(false);
  const [heldCredential, setHeldCredential] = useState<string | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [busy, setBusy] = useState(false);
  const [verifyToken, setVerifyToken] = useState<string | null>(null);
  const [humanCheckReset, setHumanCheckReset] = useState(0);

  async function signInWithGoogle(credential: string, totp: string) {
    setBusy(true);
    setNotice(null);
    try {
      await loginWithGoogle(credential, totp);
      onDone();
    } catch (error) {
      if (isMfaRequired(error)) {
        setHeldCredential(credential);
        setCodeStep(true);
        setNotice({
          kind: 'err',
          text: 'Enter the 6-digit code from your authenticator app to finish signing in with Google.',
        });
      } else {
        setNotice({ kind: 'err', text: errorMessage(error) });
      }
    } finally {
      setBusy(false);
    }
  }

  function onGoogleCredential(credential: string) {
    if (mode === 'register' && !agreed) {
      setNotice({ kind: 'err', text: 'Please tick the box to agree to the Terms first.' });
      return;
    }
    void signInWithGoogle(credential, '');
  }

  async function offerDevVerification(address: string) {
    const token = await findDevVerifyToken(address);
    if (token) setVerifyToken(token);
  }

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (!event.currentTarget.checkValidity()) return;
    if (heldCredential) {
      void signInWithGoogle(heldCredential, code);
      return;
    }
    setBusy(true);
    setNotice(null);
    try {
      if (mode === 'register') {
        const request: RegisterRequest = { email, password, accepted_terms: TERMS_VERSION };
        await register(request);
        setNotice({ kind: 'ok', text: 'Check your email to verify your address, then sign in.' });
        void offerDevVerification(email);
      } else {
        await login(email, password, code);
        onDone();
      }
    } catch (error) {
      if (isMfaRequired(error)) {
        setCodeStep(true);
        setNotice({ kind: 'err', text: 'Enter the 6-digit code from your authenticator app.' });
      } else {
        setNotice({ kind: 'err', text: errorMessage(error) });
      }
    } finally {
      setBusy(false);
      setHumanCheckReset((n) => n + 1);
    }
  }

  async function verifyNow() {
    if (!verifyToken) return;
    let verified: boolean;
    try {
      verified = await postVerifyToken(verifyToken);
    } catch {
      return; // nothing reached the service; leave the screen as it is
    }
    if (verified) {
      setNotice({ kind: 'ok', text: 'Email verified (dev). You can sign in now.' });
      setVerifyToken(null);
      setMode('login');
    } else {
      setNotice({ kind: 'err', text: 'Verification failed.' });
    }
  }

  function switchMode() {
    setMode(mode === 'login' ? 'register' : 'login');
    setNotice(null);
  }

  const registering = mode === 'register';
  return (
    <div className="auth-wrap">
      <form className="card auth" onSubmit={(event) => void submit(event)}>
        <Brand />
        <h1>{registering ? 'Create your account' : 'Welcome back'}</h1>
        {!heldCredential && (
          <>
            <EmailField autoComplete="username" value={email} onChange={setEmail} />
            <PasswordField
              label="Password"
              autoComplete={registering ? 'new-password' : 'current-password'}
              value={password}
              onChange={setPassword}
            />
          </>
        )}
        {registering && (
          <>
            <p className="hint">At least 12 characters. Avoid common words and your email name.</p>
            <label className="agree">
              <input type="checkbox" required checked={agreed} onChange={(e) => setAgreed(e.target.checked)} />
              <span>
                I am 18 or older and agree to the{' '}
                <a href="/legal/terms.html" target="_blank" rel="noopener">
                  Terms of Use
                </a>{' '}
                and the{' '}
                <a href="/legal/risk.html" target="_blank" rel="noopener">
                  Risk Disclosure
                </a>
                . I understand Morlesk is not financial advice and that I can lose money.
              </span>
            </label>
          </>
        )}
        <HumanCheck onToken={setHumanCheckToken} resetKey={humanCheckReset} />
        {codeStep && (
          <label>
            Authenticator code
            <input
              type="text"
              inputMode="numeric"
              autoComplete="one-time-code"
              maxLength={6}
              ref={focusOnMount}
              value={code}
              onChange={(e) => setCode(e.target.value)}
            />
          </label>
        )}
        <NoticeBox notice={notice} />
        <button type="submit" className="btn primary" disabled={busy || (registering && !agreed)}>
          {busy ? 'Please wait...' : registering ? 'Create account' : 'Sign in'}
        </button>
        <GoogleSignInButton onCredential={onGoogleCredential} text={registering ? 'signup_with' : 'signin_with'} />
        {verifyToken && (
          <button type="button" className="btn" onClick={() => void verifyNow()}>
            Dev only: verify this email now
          </button>
        )}
        {!registering && (
          <button type="button" className="link" onClick={() => (window.location.hash = '#/forgot')}>
            Forgot your password?
          </button>
        )}
        <button type="button" className="link" onClick={switchMode}>
          {registering ? 'Have an account? Sign in' : 'New here? Create an account'}
        </button>
        <p className="fine">
          Quantitative stock research and automated trading through your own broker. No guaranteed returns. Not
          financial advice.
        </p>
      </form>
    </div>
  );
}

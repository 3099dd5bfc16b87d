import { useEffect, useRef, useState, type FormEvent } from 'react';
import { errorMessage, setStepUpHandler, stepUp, withdrawStepUpHandler } from '../core/api';
import { GoogleSignInButton } from './GoogleSignInButton';
import { ErrorBox } from '../core/NoticeBox';
import { focusOnMount } from '../core/focus';

export interface StepUpDialogProps {
  googleOnly?: boolean;
}

interface Waiter {
  resolve: () => void;
  reject: (error: Error) => void;
}

/** The "Confirm it's you" dialog: answers every step-up challenge of the signed-in pages. */
export function StepUpDialog({ googleOnly = false }: StepUpDialogProps) {
  const [open, setOpen] = useState(false);
  const waiting = useRef<Waiter[]>([]);
  const mounted = useRef(false);

  function settleAll(outcome: (waiter: Waiter) => void) {
    const settled = waiting.current;
    waiting.current = [];
    settled.forEach(outcome);
  }

  useEffect(() => {
    mounted.current = true;
    const handler = () =>
      new Promise<void>((resolve, reject) => {
        // A challenge after the dialog has gone (signed out) must not wait for ever.
        if (!mounted.current) {
          reject(new Error('Cancelled'));
          return;
        }
        // Challenges met while the dialog is open wait for the same confirmation.
        waiting.current.push({ resolve, reject });
        setOpen(true);
      });
    setStepUpHandler(handler);
    return () => {
      mounted.current = false;
      // A dialog that has gone answers nothing: the client must not keep calling into it.
      withdrawStepUpHandler(handler);
      settleAll((w) => w.reject(new Error('Cancelled')));
    };
  }, []);

  function confirmed() {
    setOpen(false);
    settleAll((w) => w.resolve());
  }

  function cancel() {
    setOpen(false);
    settleAll((w) => w.reject(new Error('Cancelled')));
  }

  if (!open) return null;
  return <StepUpForm googleOnly={googleOnly} onConfirmed={confirmed} onCancel={cancel} />;
}

interface StepUpFormProps {
  googleOnly: boolean;
  onConfirmed: () => void;
  onCancel: () => void;
}

// Mounted only while the dialog is open, so the typed password and code go with it when it closes.
function StepUpForm({ googleOnly, onConfirmed, onCancel }: StepUpFormProps) {
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [error, setError] = useState('');

  async function confirm(pass: string, credential: string | null) {
    try {
      await stepUp(pass, code, credential);
    } catch (failure) {
      setError(errorMessage(failure));
      return;
    }
    onConfirmed();
  }

  function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    void confirm(googleOnly ? '' : password, null);
  }

  return (
    <div className="modal-bg top" role="dialog" aria-modal="true" aria-label="Confirm it's you">
      <form className="card modal" onSubmit={submit}>
        <h2>Confirm it's you</h2>
        <p className="muted">
          This action changes something important. {googleOnly ? 'Confirm below' : 'Re-enter your password'} to
          continue (valid for 5 minutes).
        </p>
        {googleOnly ? (
          <>
            <p className="muted">
              Your account signs in with Google, so confirm with Google again (a fresh sign-in, valid for 5 minutes).
            </p>
            <GoogleSignInButton text="continue_with" onCredential={(credential) => void confirm('', credential)} />
          </>
        ) : (
          <label>
            Password
            <input
              type="password"
              required
              ref={focusOnMount}
              autoComplete="current-password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
        )}
        <label>
          Authenticator code (if you use MFA)
          <input
            type="text"
            inputMode="numeric"
            autoComplete="one-time-code"
            maxLength={6}
            value={code}
            onChange={(e) => setCode(e.target.value)}
          />
        </label>
        <ErrorBox text={error} />
        <div className="row">
          {!googleOnly && (
            <button type="submit" className="btn primary">
              Confirm
            </button>
          )}
          <button type="button" className="btn ghost" onClick={onCancel}>
            Cancel
          </button>
        </div>
      </form>
    </div>
  );
}

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import {
  deliverCredential,
  getGoogleSignInConfig,
  loadGoogleIdentityScript,
  setCredentialReceiver,
  type GoogleButtonText,
} from './google';

export interface GoogleSignInButtonProps {
  onCredential: (credential: string) => void;
  text?: GoogleButtonText;
}

/** Google's own button, drawn only when the service offers Google sign-in and Google's client loads. */
export function GoogleSignInButton({ onCredential, text = 'signin_with' }: GoogleSignInButtonProps) {
  const slot = useRef<HTMLDivElement>(null);
  const [shown, setShown] = useState(false);

  // The latest rendered owner receives the next credential, with its current state in the closure.
  useLayoutEffect(() => {
    setCredentialReceiver(onCredential);
  });

  useEffect(() => {
    let current = true;
    void (async () => {
      try {
        const config = await getGoogleSignInConfig();
        if (config.enabled !== true || typeof config.client_id !== 'string' || !config.client_id) return;
        await loadGoogleIdentityScript();
        const client = window.google?.accounts?.id;
        if (!current || !client || !slot.current) return;
        client.initialize({ client_id: config.client_id, callback: deliverCredential, ux_mode: 'popup' });
        slot.current.replaceChildren();
        client.renderButton(slot.current, { theme: 'outline', size: 'large', text, shape: 'pill', width: 320 });
        setShown(true);
      } catch {
        // Google being unavailable only keeps the button hidden.
      }
    })();
    return () => {
      current = false;
    };
  }, [text]);

  return (
    <div className="google-signin" hidden={!shown} style={{ textAlign: 'center' }}>
      <div className="or">or</div>
      <div ref={slot} aria-label="Sign in with Google" style={{ display: 'inline-block' }} />
    </div>
  );
}

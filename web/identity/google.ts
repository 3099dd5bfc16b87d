import { loadGoogleSignInConfig } from './api';
import type { GoogleSignInConfig } from '../../contract';

/** Google's published sign-in client; the page's security policy admits exactly this address. */
const GOOGLE_CLIENT_SCRIPT = 'https://accounts.google.com/gsi/client';

export interface GoogleCredentialResponse {
  credential?: string;
}

export interface GoogleButtonOptions {
  theme: 'outline';
  size: 'large';
  text: GoogleButtonText;
  shape: 'pill';
  width: number;
}

export type GoogleButtonText = 'signin_with' | 'signup_with' | 'continue_with';

export interface GoogleIdClient {
  initialize(options: {
    client_id: string;
    callback: (response: GoogleCredentialResponse) => void;
    ux_mode: 'popup';
  }): void;
  renderButton(parent: HTMLElement, options: GoogleButtonOptions): void;
}

declare global {
  interface Window {
    google?: { accounts?: { id?: GoogleIdClient } };
  }
}

// Page-wide: one configuration request per page, one script load at a time,
// and one receiver for the next credential (the most recently drawn button's owner).
let configRequest: Promise<GoogleSignInConfig> | null = null;
let scriptLoad: Promise<void> | null = null;
let credentialReceiver: (credential: string) => void = () => {};

export function setCredentialReceiver(receiver: (credential: string) => void): void {
  credentialReceiver = receiver;
}

/** Hands a credential from Google's callback to whoever drew the button last. */
export function deliverCredential(response: GoogleCredentialResponse): void {
  if (typeof response?.credential === 'string') credentialReceiver(response.credential);
}

/** The service's Google settings, asked for once per page whatever the outcome. Never fails. */
export function getGoogleSignInConfig(): Promise<GoogleSignInConfig> {
  configRequest ??= loadGoogleSignInConfig();
  return configRequest;
}

/** Completes once Google's client is on the page; a failed load is forgotten so the next call retries. */
export function loadGoogleIdentityScript(): Promise<void> {
  if (window.google?.accounts) return Promise.resolve();
  if (scriptLoad) return scriptLoad;
  const load = new Promise<void>((resolve, reject) => {
    const script = document.createElement('script');
    script.src = GOOGLE_CLIENT_SCRIPT;
    script.async = true;
    script.onload = () => resolve();
    script.onerror = () => {
      script.remove();
      if (scriptLoad === load) scriptLoad = null;
      reject(new Error('Google sign-in failed to load'));
    };
    document.head.appendChild(script);
  });
  scriptLoad = load;
  return load;
}

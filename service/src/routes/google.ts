// Sign-in with Google. The stand-in cannot check a real Google credential (that needs
// Google's signing keys, fetched over the network), so Google sign-in is off unless a
// verifier is handed to the server in-process, as the tests do with a made-up one.
import type { FastifyInstance } from 'fastify';
import * as v from 'valibot';
import { GoogleLoginRequest, GoogleSignInConfig, Session } from '../../../contract';
import { FailedAttempt, HttpError } from '../errors';
import { acceptCode } from '../guards';
import { code, deviceFields, limited, textOf, type Routes } from '../schema';
import type { User } from '../store';

export interface GoogleIdentity {
  email: string;
  subject: string;
}

/** Checks Google credentials for one client identifier. */
export interface GoogleVerifier {
  clientId: string;
  /** The identity a credential proves; null when it proves none. */
  verify(credential: string): GoogleIdentity | null;
}

const googleSignInOff = () => new HttpError(400, 'Google sign-in is not set up on this server.');
const notConfirmed = () => new HttpError(401, 'Google did not confirm this sign-in. Try again.');

/** The identity a credential proves; refused when Google sign-in is off and for anything it does not prove. */
export function verifyGoogleCredential(app: FastifyInstance, credential: string): GoogleIdentity {
  const { google } = app.service;
  if (!google) throw googleSignInOff();
  const identity = google.verify(credential);
  if (!identity) throw notConfirmed();
  return { email: identity.email.trim().toLowerCase(), subject: identity.subject };
}

/**
 * A confirmation through Google: the credential must prove the Google account this user signs in
 * with, not merely one that shows the same address.
 */
export function confirmLinkedGoogle(app: FastifyInstance, user: User, credential: string): void {
  const identity = verifyGoogleCredential(app, credential);
  if (!user.googleSubject) throw new HttpError(403, 'This account does not sign in with Google. Confirm with your password.');
  if (identity.subject !== user.googleSubject) throw new FailedAttempt(403, 'That Google account is not the one signed in here.');
}

/** Accounts made through Google have no password: confirmations go through Google again. */
export function isGoogleOnly(user: User): boolean {
  return user.passwordHash === '';
}

/** The account a Google identity belongs to: found by subject or address, else a new one. */
function accountFor(app: FastifyInstance, identity: GoogleIdentity): User {
  const { store, testing } = app.service;
  const user = store.userByEmail(identity.email);
  if (!user) {
    const created = store.addUser(identity.email, '', true);
    created.googleSubject = identity.subject;
    created.isAdmin = testing.operatorAddress?.(created.email) === true;
    return created;
  }
  // An address already tied to another Google account stays with that one.
  if (user.googleSubject && user.googleSubject !== identity.subject) throw notConfirmed();
  // Whoever registered an address they never confirmed must not gain its Google owner's sign-in,
  // nor the owner theirs: the owner first proves the mailbox through the link or a reset.
  if (!user.verified) {
    throw new HttpError(
      409,
      'This address has an account whose email is not verified yet. Open the link we sent, or reset the password, then sign in with Google.',
    );
  }
  user.googleSubject = identity.subject;
  return user;
}

const googleSignIn = limited(GoogleLoginRequest, { credential: textOf(8192, 1), totp_code: v.nullable(code), ...deviceFields });

export const googleRoutes: Routes = async (app) => {
  const { store, attempts, google } = app.service;
  const open = { guard: 'anyone' } as const;

  app.get('/api/v1/auth/google/config', { config: open, schema: { response: { 200: GoogleSignInConfig } } }, async () =>
    google ? { enabled: true, client_id: google.clientId } : { enabled: false, client_id: null },
  );

  app.post('/api/v1/auth/google', { config: open, schema: { body: googleSignIn, response: { 200: Session } } }, async (request) => {
    const { credential, totp_code, device_id, device_label } = request.body;
    const user = accountFor(app, verifyGoogleCredential(app, credential));
    const secret = user.totpSecret;
    if (secret) {
      if (!totp_code) throw new HttpError(403, { error: 'mfa_required' });
      await attempts.attempt(request, user.email, async () => acceptCode(store, user, secret, totp_code));
    }
    return store.startSession(user, store.deviceFor(user, device_id || null, device_label || 'Unnamed device'));
  });
};

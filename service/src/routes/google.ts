// Sign-in with Google. The stand-in cannot check a real Google credential (that needs
// Google's signing keys, fetched over the network), so outside test mode Google sign-in
// is switched off and refused. In test mode it accepts made-up credentials of the form
// "test-google:<email>:<subject>", which the end-to-end tests' stand-in of Google's client hands out.
import type { FastifyInstance, FastifyPluginAsync } from 'fastify';
import type { GoogleSignInConfig, Session } from '../../../contract';
import { BodyReader, HttpError } from '../errors';
import type { User } from '../store';
import { verifyTotp } from '../totp';

/** The client identifier the test-mode service hands to the page. */
export const TEST_GOOGLE_CLIENT_ID = 'morlesk-test.apps.googleusercontent.com';
const TEST_CREDENTIAL = /^test-google:([^:\s]+@[^:\s]+\.[^:\s]+):([\w-]{1,64})$/;

export interface GoogleIdentity {
  email: string;
  subject: string;
}

const googleSignInOff = () => new HttpError(400, 'Google sign-in is not set up on this server.');
const notConfirmed = () => new HttpError(401, 'Google did not confirm this sign-in. Try again.');

/** The identity a credential proves; refused outside test mode and for anything malformed. */
export function verifyGoogleCredential(app: FastifyInstance, credential: string): GoogleIdentity {
  if (!app.service.test) throw googleSignInOff();
  const match = TEST_CREDENTIAL.exec(credential);
  if (!match?.[1] || !match[2]) throw notConfirmed();
  return { email: match[1].toLowerCase(), subject: match[2] };
}

/** Accounts made through Google have no password: confirmations go through Google again. */
export function isGoogleOnly(user: User): boolean {
  return user.passwordHash === '';
}

/** The account a Google identity belongs to: found by subject or address, else a new one. */
function accountFor(app: FastifyInstance, identity: GoogleIdentity): User {
  const { store } = app.service;
  const user = store.userByEmail(identity.email);
  if (!user) {
    const created = store.addUser(identity.email, '', true);
    created.googleSubject = identity.subject;
    return created;
  }
  // An address already tied to another Google account stays with that one.
  if (user.googleSubject && user.googleSubject !== identity.subject) throw notConfirmed();
  user.googleSubject = identity.subject;
  // Google has confirmed the address.
  user.verified = true;
  return user;
}

export const googleRoutes: FastifyPluginAsync = async (app) => {
  const { store, now, test } = app.service;

  app.get('/api/v1/auth/google/config', async (): Promise<GoogleSignInConfig> =>
    test ? { enabled: true, client_id: TEST_GOOGLE_CLIENT_ID } : { enabled: false, client_id: null },
  );

  app.post('/api/v1/auth/google', async (request): Promise<Session> => {
    const body = new BodyReader(request.body);
    const credential = body.text('credential', { min: 1, max: 8192 });
    const code = body.optionalText('totp_code', 16);
    const deviceId = body.optionalText('device_id', 64);
    const label = body.optionalText('device_label', 80) ?? 'Unnamed device';
    body.done();
    const user = accountFor(app, verifyGoogleCredential(app, credential));
    if (user.totpSecret) {
      if (code === null) throw new HttpError(403, { error: 'mfa_required' });
      if (!verifyTotp(user.totpSecret, code, now())) {
        throw new HttpError(400, 'That authenticator code is not right. Try the current one.');
      }
    }
    return store.startSession(user, store.deviceFor(user, deviceId, label));
  });
};

// Accounts and sessions: registration, e-mail links, sign-in with optional
// two-factor, rotating refresh, sign-out and the step-up confirmation.
import type { FastifyPluginAsync } from 'fastify';
import type { DetailAnswer, MfaEnrollAnswer, Session, StepUpAnswer } from '../../../contract';
import { BodyReader, HttpError } from '../errors';
import { requireUser } from '../guards';
import { verifyGoogleCredential } from './google';
import { hashPassword, UNKNOWN_ACCOUNT_HASH, verifyPassword } from '../secrets';
import type { User } from '../store';
import { newTotpSecret, otpauthUrl, verifyTotp } from '../totp';

export const MIN_PASSWORD_LENGTH = 12;
const MAX_PASSWORD_LENGTH = 1024;
const VERIFY_LINK_SECONDS = 7 * 24 * 3600;
const RESET_LINK_SECONDS = 3600;

const wrongCredentials = () => new HttpError(401, 'Incorrect email or password.');
const mfaRequired = () => new HttpError(403, { error: 'mfa_required' });
const wrongCode = () => new HttpError(400, 'That authenticator code is not right. Try the current one.');

export const authRoutes: FastifyPluginAsync = async (app) => {
  const { store, now } = app.service;

  /** Checks password and, when two-factor is on, the code; the same answer for unknown and wrong. */
  async function checkCredentials(email: string, password: string, code: string | null): Promise<User> {
    const user = store.userByEmail(email);
    const passwordOk = await verifyPassword(password, user?.passwordHash ?? UNKNOWN_ACCOUNT_HASH);
    if (!user || !passwordOk) throw wrongCredentials();
    if (!user.verified) throw new HttpError(403, 'Verify your email address first: open the link we sent you.');
    if (user.totpSecret) {
      if (code === null) throw mfaRequired();
      if (!verifyTotp(user.totpSecret, code, now())) throw wrongCode();
    }
    return user;
  }

  app.post('/api/v1/auth/register', async (request, reply): Promise<DetailAnswer> => {
    const body = new BodyReader(request.body);
    const email = body.email('email');
    const password = body.text('password', { min: MIN_PASSWORD_LENGTH, max: MAX_PASSWORD_LENGTH });
    body.text('accepted_terms', { min: 1, max: 64 });
    body.done();
    if (store.userByEmail(email)) throw new HttpError(409, 'An account with this email already exists. Sign in instead.');
    const user = store.addUser(email, await hashPassword(password));
    store.mail(user, 'verify_email', VERIFY_LINK_SECONDS);
    reply.status(201);
    return { detail: 'Check your email to verify your address, then sign in.' };
  });

  app.post('/api/v1/auth/verify-email', async (request): Promise<DetailAnswer> => {
    const body = new BodyReader(request.body);
    const token = body.text('token', { max: 256 });
    body.done();
    const user = store.spendMailToken(token, 'verify_email');
    if (!user) throw new HttpError(400, 'This verification link is not valid or was already used.');
    user.verified = true;
    return { detail: 'Email verified. You can sign in now.' };
  });

  app.post('/api/v1/auth/password/forgot', async (request): Promise<DetailAnswer> => {
    const body = new BodyReader(request.body);
    const email = body.email('email');
    body.done();
    const user = store.userByEmail(email);
    if (user) store.mail(user, 'reset_password', RESET_LINK_SECONDS);
    // The same answer whether or not the address has an account.
    return { detail: 'If that address has an account, a reset link is on its way.' };
  });

  app.post('/api/v1/auth/password/reset', async (request): Promise<DetailAnswer> => {
    const body = new BodyReader(request.body);
    const token = body.text('token', { max: 256 });
    const password = body.text('new_password', { min: MIN_PASSWORD_LENGTH, max: MAX_PASSWORD_LENGTH });
    body.done();
    const user = store.spendMailToken(token, 'reset_password');
    if (!user) throw new HttpError(400, 'This reset link is not valid or was already used.');
    user.passwordHash = await hashPassword(password);
    // A reset link reached the mailbox, so the address is confirmed; old sessions end.
    user.verified = true;
    store.endSessionsOf(user);
    return { detail: 'Password updated. You can sign in now.' };
  });

  app.post('/api/v1/auth/login', async (request): Promise<Session> => {
    const body = new BodyReader(request.body);
    const email = body.text('email', { max: 254 });
    const password = body.text('password', { max: MAX_PASSWORD_LENGTH });
    const code = body.optionalText('totp_code', 16);
    const deviceId = body.optionalText('device_id', 64);
    const label = body.optionalText('device_label', 80) ?? 'Unnamed device';
    body.done();
    const user = await checkCredentials(email, password, code);
    return store.startSession(user, store.deviceFor(user, deviceId, label));
  });

  app.post('/api/v1/auth/refresh', async (request): Promise<Session> => {
    const body = new BodyReader(request.body);
    const token = body.text('refresh_token', { max: 256 });
    body.done();
    const tokens = store.rotate(token);
    if (!tokens) throw new HttpError(401, 'Your session has ended. Sign in again.');
    return tokens;
  });

  app.post('/api/v1/auth/logout', async (request, reply) => {
    const body = new BodyReader(request.body);
    const token = body.text('refresh_token', { max: 256 });
    body.done();
    store.endSessionOf(token);
    return reply.status(204).send();
  });

  app.post('/api/v1/auth/step-up', async (request): Promise<StepUpAnswer> => {
    const { user } = requireUser(request);
    const body = new BodyReader(request.body);
    const password = body.text('password', { max: MAX_PASSWORD_LENGTH });
    const code = body.optionalText('totp_code', 16);
    const credential = body.optionalText('google_credential', 8192);
    body.done();
    if (credential !== null) {
      if (verifyGoogleCredential(app, credential).email !== user.email) {
        throw new HttpError(403, 'That Google account is not the one signed in here.');
      }
    } else if (!(await verifyPassword(password, user.passwordHash))) {
      throw new HttpError(403, 'Incorrect password.');
    }
    if (user.totpSecret) {
      if (code === null) throw new HttpError(403, 'Enter the 6-digit code from your authenticator app.');
      if (!verifyTotp(user.totpSecret, code, now())) throw wrongCode();
    }
    return store.grantStepUp(user);
  });

  app.post('/api/v1/auth/mfa/enroll', async (request): Promise<MfaEnrollAnswer> => {
    const { user } = requireUser(request);
    if (user.totpSecret) throw new HttpError(409, 'Two-factor authentication is already on.');
    user.pendingTotpSecret = newTotpSecret();
    return { secret: user.pendingTotpSecret, otpauth_url: otpauthUrl(user.pendingTotpSecret, user.email) };
  });

  app.post('/api/v1/auth/mfa/confirm', async (request): Promise<DetailAnswer> => {
    const { user } = requireUser(request);
    const body = new BodyReader(request.body);
    const code = body.text('code', { max: 16 }).trim();
    body.done();
    if (user.totpSecret) throw new HttpError(409, 'Two-factor authentication is already on.');
    if (!user.pendingTotpSecret) throw new HttpError(400, 'Start the setup first: choose "Set up authenticator app".');
    if (!verifyTotp(user.pendingTotpSecret, code, now())) throw wrongCode();
    user.totpSecret = user.pendingTotpSecret;
    user.pendingTotpSecret = null;
    return { detail: 'Two-factor authentication is on.' };
  });
};

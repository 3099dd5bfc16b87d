// Accounts and sessions: registration, e-mail links, sign-in with optional
// two-factor, rotating refresh, sign-out and the step-up confirmation.
import type { FastifyPluginAsync, FastifyRequest } from 'fastify';
import type { DetailAnswer, MfaEnrollAnswer, Session, StepUpAnswer } from '../../../contract';
import { FailedAttempt, HttpError } from '../errors';
import { acceptCode, requireStepUp, requireUser } from '../guards';
import { nullable, object, text, type Static } from '../schema';
import { hashPassword, UNKNOWN_ACCOUNT_HASH, verifyPassword } from '../secrets';
import type { User } from '../store';
import { newTotpSecret, otpauthUrl } from '../totp';
import { confirmLinkedGoogle } from './google';

export const MIN_PASSWORD_LENGTH = 12;
const MAX_PASSWORD_LENGTH = 1024;
const VERIFY_LINK_SECONDS = 7 * 24 * 3600;
const RESET_LINK_SECONDS = 3600;

const wrongCredentials = () => new FailedAttempt(401, 'Incorrect email or password.');
const mfaRequired = () => new HttpError(403, { error: 'mfa_required' });

const email = text({ maxLength: 254, format: 'email' });
const newPassword = text({ minLength: MIN_PASSWORD_LENGTH, maxLength: MAX_PASSWORD_LENGTH });
const linkToken = text({ maxLength: 256 });
const code = nullable(text({ maxLength: 16 }));

const register = object({ email, password: newPassword, accepted_terms: text({ minLength: 1, maxLength: 64 }) });
const verifyEmail = object({ token: linkToken });
const forgot = object({ email });
const reset = object({ token: linkToken, new_password: newPassword });
const login = object(
  {
    email: text({ maxLength: 254 }),
    password: text({ maxLength: MAX_PASSWORD_LENGTH }),
    totp_code: code,
    device_id: nullable(text({ maxLength: 64 })),
    device_label: nullable(text({ maxLength: 80 })),
  },
  ['totp_code', 'device_id', 'device_label'],
);
const refreshToken = object({ refresh_token: text({ maxLength: 256 }) });
const stepUp = object(
  { password: text({ maxLength: MAX_PASSWORD_LENGTH }), totp_code: code, google_credential: nullable(text({ maxLength: 8192 })) },
  ['totp_code', 'google_credential'],
);
const mfaConfirm = object({ code: text({ maxLength: 16 }) });

export const authRoutes: FastifyPluginAsync = async (app) => {
  const { store, attempts, testing } = app.service;

  /** Checks password and, when two-factor is on, the code; the same answer for unknown and wrong. */
  function checkCredentials(request: FastifyRequest, address: string, password: string, totpCode: string | null): Promise<User> {
    return attempts.attempt(request, address, async () => {
      const user = store.userByEmail(address);
      const passwordOk = await verifyPassword(password, user?.passwordHash ?? UNKNOWN_ACCOUNT_HASH);
      if (!user || !passwordOk) throw wrongCredentials();
      if (!user.verified) throw new HttpError(403, 'Verify your email address first: open the link we sent you.');
      if (user.totpSecret) {
        if (totpCode === null) throw mfaRequired();
        acceptCode(store, user, user.totpSecret, totpCode);
      }
      return user;
    });
  }

  app.post<{ Body: Static<typeof register> }>('/api/v1/auth/register', { schema: { body: register } }, async (request, reply): Promise<DetailAnswer> => {
    const address = request.body.email.trim().toLowerCase();
    // Hashed before the address is looked up: with no wait between the look-up and the new
    // account, registrations sent together cannot all find the address free.
    const passwordHash = await hashPassword(request.body.password);
    if (store.userByEmail(address)) throw new HttpError(409, 'An account with this email already exists. Sign in instead.');
    const user = store.addUser(address, passwordHash);
    user.isAdmin = testing.operatorAddress?.(user.email) === true;
    store.mail(user, 'verify_email', VERIFY_LINK_SECONDS);
    reply.status(201);
    return { detail: 'Check your email to verify your address, then sign in.' };
  });

  app.post<{ Body: Static<typeof verifyEmail> }>('/api/v1/auth/verify-email', { schema: { body: verifyEmail } }, async (request): Promise<DetailAnswer> => {
    const user = store.spendMailToken(request.body.token, 'verify_email');
    if (!user) throw new HttpError(400, 'This verification link is not valid or was already used.');
    user.verified = true;
    return { detail: 'Email verified. You can sign in now.' };
  });

  app.post<{ Body: Static<typeof forgot> }>('/api/v1/auth/password/forgot', { schema: { body: forgot } }, async (request): Promise<DetailAnswer> => {
    const user = store.userByEmail(request.body.email);
    if (user) store.mail(user, 'reset_password', RESET_LINK_SECONDS);
    // The same answer whether or not the address has an account.
    return { detail: 'If that address has an account, a reset link is on its way.' };
  });

  app.post<{ Body: Static<typeof reset> }>('/api/v1/auth/password/reset', { schema: { body: reset } }, async (request): Promise<DetailAnswer> => {
    const user = store.spendMailToken(request.body.token, 'reset_password');
    if (!user) throw new HttpError(400, 'This reset link is not valid or was already used.');
    user.passwordHash = await hashPassword(request.body.new_password);
    // A reset link reached the mailbox, so the address is confirmed; old sessions end.
    user.verified = true;
    store.endSessionsOf(user);
    return { detail: 'Password updated. You can sign in now.' };
  });

  app.post<{ Body: Static<typeof login> }>('/api/v1/auth/login', { schema: { body: login } }, async (request): Promise<Session> => {
    const { email: address, password, totp_code, device_id, device_label } = request.body;
    const user = await checkCredentials(request, address, password, totp_code || null);
    return store.startSession(user, store.deviceFor(user, device_id || null, device_label || 'Unnamed device'));
  });

  app.post<{ Body: Static<typeof refreshToken> }>('/api/v1/auth/refresh', { schema: { body: refreshToken } }, async (request): Promise<Session> => {
    const tokens = store.rotate(request.body.refresh_token);
    if (!tokens) throw new HttpError(401, 'Your session has ended. Sign in again.');
    return tokens;
  });

  app.post<{ Body: Static<typeof refreshToken> }>('/api/v1/auth/logout', { schema: { body: refreshToken } }, async (request, reply) => {
    store.endSessionOf(request.body.refresh_token);
    return reply.status(204).send();
  });

  app.post<{ Body: Static<typeof stepUp> }>('/api/v1/auth/step-up', { schema: { body: stepUp } }, async (request): Promise<StepUpAnswer> => {
    const { user } = requireUser(request);
    const { password, totp_code, google_credential } = request.body;
    return attempts.attempt(request, user.email, async () => {
      if (google_credential) confirmLinkedGoogle(app, user, google_credential);
      else if (!(await verifyPassword(password, user.passwordHash))) throw new FailedAttempt(403, 'Incorrect password.');
      if (user.totpSecret) {
        if (!totp_code) throw new HttpError(403, 'Enter the 6-digit code from your authenticator app.');
        acceptCode(store, user, user.totpSecret, totp_code);
      }
      return store.grantStepUp(user);
    });
  });

  // A new key can lock the owner out or let its holder through every code check, so handing
  // one out takes a fresh confirmation, not just an access token.
  app.post('/api/v1/auth/mfa/enroll', async (request): Promise<MfaEnrollAnswer> => {
    const { user } = requireUser(request);
    if (user.totpSecret) throw new HttpError(409, 'Two-factor authentication is already on.');
    requireStepUp(request, user);
    user.pendingTotpSecret = newTotpSecret();
    return { secret: user.pendingTotpSecret, otpauth_url: otpauthUrl(user.pendingTotpSecret, user.email) };
  });

  app.post<{ Body: Static<typeof mfaConfirm> }>('/api/v1/auth/mfa/confirm', { schema: { body: mfaConfirm } }, async (request): Promise<DetailAnswer> => {
    const { user } = requireUser(request);
    if (user.totpSecret) throw new HttpError(409, 'Two-factor authentication is already on.');
    const pending = user.pendingTotpSecret;
    if (!pending) throw new HttpError(400, 'Start the setup first: choose "Set up authenticator app".');
    return attempts.attempt(request, user.email, async () => {
      acceptCode(store, user, pending, request.body.code);
      user.totpSecret = pending;
      user.pendingTotpSecret = null;
      return { detail: 'Two-factor authentication is on.' };
    });
  });
};

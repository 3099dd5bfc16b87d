// Accounts and sessions: registration, e-mail links, sign-in with optional
// two-factor, rotating refresh, sign-out and the step-up confirmation.
import type { FastifyRequest } from 'fastify';
import * as v from 'valibot';
import {
  DetailAnswer,
  ForgotPasswordRequest,
  LoginRequest,
  MfaConfirmRequest,
  MfaEnrollAnswer,
  RefreshRequest,
  RegisterRequest,
  ResetPasswordRequest,
  Session,
  StepUpAnswer,
  StepUpRequest,
  VerifyEmailRequest,
} from '../../../contract';
import { FailedAttempt, HttpError } from '../errors';
import { acceptCode } from '../guards';
import { code, deviceFields, format, limited, NoContent, textOf, type Routes } from '../schema';
import { seal } from '../sealed';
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

const email = v.pipe(v.string(), v.maxLength(254), format('email'));
const newPassword = textOf(MAX_PASSWORD_LENGTH, MIN_PASSWORD_LENGTH);
const password = textOf(MAX_PASSWORD_LENGTH);
const linkToken = textOf(256);

const register = limited(RegisterRequest, { email, password: newPassword, accepted_terms: textOf(64, 1) });
const verifyEmail = limited(VerifyEmailRequest, { token: linkToken });
const forgot = limited(ForgotPasswordRequest, { email });
const reset = limited(ResetPasswordRequest, { token: linkToken, new_password: newPassword });
const login = limited(LoginRequest, { email: textOf(254), password, totp_code: v.nullable(code), ...deviceFields });
const refreshToken = limited(RefreshRequest, { refresh_token: textOf(256) });
const stepUp = limited(StepUpRequest, { password, totp_code: v.nullable(code), google_credential: v.nullable(textOf(8192)) });
const mfaConfirm = limited(MfaConfirmRequest, { code });

/** Before any confirmation is asked for: there is nothing to set up once two-factor is on. */
async function notEnrolledYet(request: FastifyRequest): Promise<void> {
  if (request.caller.user.totpSecret) throw new HttpError(409, 'Two-factor authentication is already on.');
}

export const authRoutes: Routes = async (app) => {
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

  const open = { guard: 'anyone' } as const;

  app.post('/api/v1/auth/register', { config: open, schema: { body: register, response: { 201: DetailAnswer } } }, async (request, reply) => {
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

  app.post('/api/v1/auth/verify-email', { config: open, schema: { body: verifyEmail, response: { 200: DetailAnswer } } }, async (request) => {
    const user = store.spendMailToken(request.body.token, 'verify_email');
    if (!user) throw new HttpError(400, 'This verification link is not valid or was already used.');
    user.verified = true;
    return { detail: 'Email verified. You can sign in now.' };
  });

  app.post('/api/v1/auth/password/forgot', { config: open, schema: { body: forgot, response: { 200: DetailAnswer } } }, async (request) => {
    // Counted and answered the same whether or not the address has an account.
    await attempts.resetRequest(request, request.body.email);
    const user = store.userByEmail(request.body.email);
    if (user) store.mail(user, 'reset_password', RESET_LINK_SECONDS);
    return { detail: 'If that address has an account, a reset link is on its way.' };
  });

  app.post('/api/v1/auth/password/reset', { config: open, schema: { body: reset, response: { 200: DetailAnswer } } }, async (request) => {
    // Every wait comes before the link is spent: with none between spending it and the new
    // password, no other request's save can write or put back half of the change.
    const passwordHash = await hashPassword(request.body.new_password);
    // The link proves its holder reads the account's mail: the failed tries (a stranger's, or
    // the owner's own) hold the owner out no longer.
    const holder = store.mailTokenHolder(request.body.token, 'reset_password');
    if (holder) await attempts.endFailures(holder.email);
    const user = store.spendMailToken(request.body.token, 'reset_password');
    if (!user) throw new HttpError(400, 'This reset link is not valid or was already used.');
    store.setPassword(user, passwordHash);
    // A reset link reached the mailbox, so the address is confirmed; old sessions end.
    user.verified = true;
    store.endSessionsOf(user);
    return { detail: 'Password updated. You can sign in now.' };
  });

  app.post('/api/v1/auth/login', { config: open, schema: { body: login, response: { 200: Session } } }, async (request) => {
    const { email: address, password, totp_code, device_id, device_label } = request.body;
    const user = await checkCredentials(request, address, password, totp_code || null);
    return store.startSession(user, store.deviceFor(user, device_id || null, device_label || 'Unnamed device'));
  });

  app.post('/api/v1/auth/refresh', { config: open, schema: { body: refreshToken, response: { 200: Session } } }, async (request) => {
    const tokens = store.rotate(request.body.refresh_token);
    if (!tokens) throw new HttpError(401, 'Your session has ended. Sign in again.');
    return tokens;
  });

  app.post('/api/v1/auth/logout', { config: open, schema: { body: refreshToken, response: { 204: NoContent } } }, async (request, reply) => {
    store.endSessionOf(request.body.refresh_token);
    reply.status(204);
  });

  app.post('/api/v1/auth/step-up', { config: { guard: 'user' }, schema: { body: stepUp, response: { 200: StepUpAnswer } } }, async (request) => {
    const { user } = request.caller;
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
  const enroll = { config: { guard: 'user', stepUp: true }, schema: { response: { 200: MfaEnrollAnswer } }, preHandler: notEnrolledYet } as const;
  app.post('/api/v1/auth/mfa/enroll', enroll, async (request) => {
    const { user } = request.caller;
    const secret = newTotpSecret();
    user.pendingTotpSecret = seal(secret);
    return { secret, otpauth_url: otpauthUrl(secret, user.email) };
  });

  // eslint-disable-next-line @typescript-eslint/no-misused-promises -- fastify awaits an async preHandler; its types name only the callback form here
  app.post('/api/v1/auth/mfa/confirm', { config: { guard: 'user' }, schema: { body: mfaConfirm, response: { 200: DetailAnswer } }, preHandler: notEnrolledYet }, async (request) => {
    const { user } = request.caller;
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

// The identity pages' calls to the service: sign-up, e-mail links, the signed-in person, two-factor,
// devices and the account's security. Paths are written here only, and every id goes into its path
// through `segment`. The session itself (sign-in, renewal, sign-out, step-up) is the client's own.
import { apiRequest, getPublic, postPublic, query, rawRequest, segment } from '../core/api';
import type {
  Device,
  DevOutboxMail,
  ForgotPasswordRequest,
  GoogleSignInConfig,
  IpAllowList,
  IpAllowListUpdate,
  Me,
  MfaConfirmRequest,
  MfaEnrollAnswer,
  RegisterRequest,
  ResetPasswordRequest,
  SecurityPosture,
  VerifyEmailRequest,
} from '../../contract';

// ---------------------------------------------------------------------------
// Sign-up and e-mail links (signed out). Each yields the service's answer, whose `detail` may be shown.

export function register(request: RegisterRequest): Promise<unknown> {
  return postPublic('/api/v1/auth/register', request);
}

export function verifyEmail(token: string): Promise<unknown> {
  const request: VerifyEmailRequest = { token };
  return postPublic('/api/v1/auth/verify-email', request);
}

export function requestPasswordReset(email: string): Promise<unknown> {
  const request: ForgotPasswordRequest = { email };
  return postPublic('/api/v1/auth/password/forgot', request);
}

export function resetPassword(token: string, newPassword: string): Promise<unknown> {
  const request: ResetPasswordRequest = { token, new_password: newPassword };
  return postPublic('/api/v1/auth/password/reset', request);
}

const GOOGLE_OFF: GoogleSignInConfig = { enabled: false, client_id: null };

/** The service's Google sign-in settings; any failure keeps Google sign-in off. Never fails. */
export async function loadGoogleSignInConfig(): Promise<GoogleSignInConfig> {
  try {
    const answer = await getPublic('/api/v1/auth/google/config');
    const body: unknown = await answer.json();
    // A refusal's body has no `enabled`, which keeps Google sign-in off.
    return body !== null && typeof body === 'object' ? (body as GoogleSignInConfig) : GOOGLE_OFF;
  } catch {
    return GOOGLE_OFF;
  }
}

// ---------------------------------------------------------------------------
// Development aids: a development service keeps its mails in an outbox instead of sending them.

/**
 * The verification token that a development service put in its outbox for this address. Any
 * other answer (no such route, a refusal, an odd body) yields nothing.
 */
export async function findDevVerifyToken(email: string): Promise<string | null> {
  try {
    const answer = await getPublic(`/api/v1/dev/outbox${query({ to: email })}`);
    if (!answer.ok) return null;
    const mails = (await answer.json()) as unknown;
    if (!Array.isArray(mails)) return null;
    const mail = (mails as Array<Partial<DevOutboxMail> | null>).find((m) => m?.template === 'verify_email');
    const token = mail?.payload?.token;
    return typeof token === 'string' && token ? token : null;
  } catch {
    return null;
  }
}

/** Posts a verification token; true on a 2xx answer. Fails only when nothing could be sent. */
export async function postVerifyToken(token: string): Promise<boolean> {
  const request: VerifyEmailRequest = { token };
  const answer = await rawRequest('/api/v1/auth/verify-email', { method: 'POST', body: JSON.stringify(request) }, false);
  return answer.ok;
}

// ---------------------------------------------------------------------------
// The signed-in person.

function isMe(value: unknown): value is Me {
  return typeof value === 'object' && value !== null && typeof (value as { email?: unknown }).email === 'string';
}

/** The signed-in person's record; null when the answer is not one. */
export async function loadMe(): Promise<Me | null> {
  const answer = await apiRequest<unknown>('/api/v1/me');
  return isMe(answer) ? answer : null;
}

// ---------------------------------------------------------------------------
// Two-factor authentication.

export function startMfaEnrolment(): Promise<MfaEnrollAnswer> {
  return apiRequest<MfaEnrollAnswer>('/api/v1/auth/mfa/enroll', { method: 'POST' });
}

export async function confirmMfa(code: string): Promise<void> {
  const request: MfaConfirmRequest = { code };
  await apiRequest('/api/v1/auth/mfa/confirm', { method: 'POST', body: JSON.stringify(request) });
}

// ---------------------------------------------------------------------------
// Devices.

export function loadDevices(): Promise<Device[] | null> {
  return apiRequest<Device[] | null>('/api/v1/devices');
}

export async function signOutDevice(id: Device['id']): Promise<void> {
  await apiRequest(`/api/v1/devices/${segment(id)}`, { method: 'DELETE' });
}

// ---------------------------------------------------------------------------
// Security posture, recent events and the IP allow-list.

/** The protection checklist with the account's recent security events. */
export function loadSecurityPosture(): Promise<SecurityPosture> {
  return apiRequest<SecurityPosture>('/api/v1/security/posture');
}

export function loadIpAllowList(): Promise<IpAllowList> {
  return apiRequest<IpAllowList>('/api/v1/security/ip-allowlist');
}

export async function saveIpAllowList(entries: string[]): Promise<void> {
  const update: IpAllowListUpdate = { entries };
  await apiRequest('/api/v1/security/ip-allowlist', { method: 'PUT', body: JSON.stringify(update) });
}

export async function removeIpAllowList(): Promise<void> {
  await apiRequest('/api/v1/security/ip-allowlist', { method: 'DELETE' });
}

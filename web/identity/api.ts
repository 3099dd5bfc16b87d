// The identity pages' calls to the service: sign-up, e-mail links, the signed-in person, two-factor,
// devices and the account's security. Paths are written here only, and every id goes into its path
// through `segment`. The session itself (sign-in, renewal, sign-out, step-up) is the client's own.
import { apiRead, apiRequest, getPublic, postPublic, query, rawRequest, readIfAny, segment } from '../core/api';
import type {
  ForgotPasswordRequest,
  IpAllowListUpdate,
  MfaConfirmRequest,
  RegisterRequest,
  ResetPasswordRequest,
  VerifyEmailRequest,
} from '../../contract';
import { DetailAnswer, Device, Devices, DevOutbox, GoogleSignInConfig, IpAllowList, Me, MfaEnrollAnswer, SecurityPosture } from '../../contract';

// ---------------------------------------------------------------------------
// Sign-up and e-mail links (signed out). Each yields the `detail` text of the service's answer,
// which a screen shows in place of its own words when there is one.

/** The words of an acknowledgement; a success without any is still a success. */
async function acknowledged(answer: Promise<unknown>): Promise<string | undefined> {
  return readIfAny(DetailAnswer, await answer)?.detail;
}

export function register(request: RegisterRequest): Promise<string | undefined> {
  return acknowledged(postPublic('/api/v1/auth/register', request));
}

export function verifyEmail(token: string): Promise<string | undefined> {
  const request: VerifyEmailRequest = { token };
  return acknowledged(postPublic('/api/v1/auth/verify-email', request));
}

export function requestPasswordReset(email: string): Promise<string | undefined> {
  const request: ForgotPasswordRequest = { email };
  return acknowledged(postPublic('/api/v1/auth/password/forgot', request));
}

export function resetPassword(token: string, newPassword: string): Promise<string | undefined> {
  const request: ResetPasswordRequest = { token, new_password: newPassword };
  return acknowledged(postPublic('/api/v1/auth/password/reset', request));
}

const GOOGLE_OFF: GoogleSignInConfig = { enabled: false, client_id: null };

/** The service's Google sign-in settings; any failure keeps Google sign-in off. Never fails. */
export async function loadGoogleSignInConfig(): Promise<GoogleSignInConfig> {
  try {
    const answer = await getPublic('/api/v1/auth/google/config');
    // Read whatever the status: a refusal's body has no `enabled`, which keeps Google sign-in off.
    return readIfAny(GoogleSignInConfig, await answer.json()) ?? GOOGLE_OFF;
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
    const mails = readIfAny(DevOutbox, await answer.json()) ?? [];
    return mails.find((m) => m.template === 'verify_email')?.payload.token || null;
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

/** The signed-in person's record. */
export function loadMe(): Promise<Me> {
  return apiRead(Me, '/api/v1/me');
}

// ---------------------------------------------------------------------------
// Two-factor authentication.

export function startMfaEnrolment(): Promise<MfaEnrollAnswer> {
  return apiRead(MfaEnrollAnswer, '/api/v1/auth/mfa/enroll', { method: 'POST' });
}

export async function confirmMfa(code: string): Promise<void> {
  const request: MfaConfirmRequest = { code };
  await apiRequest('/api/v1/auth/mfa/confirm', { method: 'POST', body: JSON.stringify(request) });
}

// ---------------------------------------------------------------------------
// Devices.

export function loadDevices(): Promise<Device[]> {
  return apiRead(Devices, '/api/v1/devices');
}

export async function signOutDevice(id: Device['id']): Promise<void> {
  await apiRequest(`/api/v1/devices/${segment(id)}`, { method: 'DELETE' });
}

// ---------------------------------------------------------------------------
// Security posture, recent events and the IP allow-list.

/** The protection checklist with the account's recent security events. */
export function loadSecurityPosture(): Promise<SecurityPosture> {
  return apiRead(SecurityPosture, '/api/v1/security/posture');
}

export function loadIpAllowList(): Promise<IpAllowList> {
  return apiRead(IpAllowList, '/api/v1/security/ip-allowlist');
}

export async function saveIpAllowList(entries: string[]): Promise<void> {
  const update: IpAllowListUpdate = { entries };
  await apiRequest('/api/v1/security/ip-allowlist', { method: 'PUT', body: JSON.stringify(update) });
}

export async function removeIpAllowList(): Promise<void> {
  await apiRequest('/api/v1/security/ip-allowlist', { method: 'DELETE' });
}

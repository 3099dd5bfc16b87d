import { API_BASE } from '../core/api';
import type { DevOutboxMail, VerifyEmailRequest } from '../../contract';

/** The `detail` text of a successful answer, when it carries one worth showing. */
export function successText(body: unknown, fallback: string): string {
  if (body !== null && typeof body === 'object' && 'detail' in body) {
    const { detail } = body;
    if (typeof detail === 'string' && detail.trim()) return detail;
  }
  return fallback;
}

/**
 * Development aid: the verification token that a development service put in its outbox for
 * this address. Any other answer (no such route, a refusal, an odd body) yields nothing.
 */
export async function findDevVerifyToken(email: string): Promise<string | null> {
  try {
    const answer = await fetch(`${API_BASE}/api/v1/dev/outbox?to=${encodeURIComponent(email)}`);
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
  const answer = await fetch(`${API_BASE}/api/v1/auth/verify-email`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(request),
  });
  return answer.ok;
}

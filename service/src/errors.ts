import type { ErrorDetail } from '../../contract';

/** A refusal that the error handler turns into a body of the form {"detail": ...}. */
export class HttpError extends Error {
  readonly status: number;
  readonly detail: ErrorDetail;
  /** Headers that go out with the refusal, such as Retry-After. */
  readonly headers: Readonly<Record<string, string>>;

  constructor(status: number, detail: ErrorDetail, headers: Record<string, string> = {}) {
    super(typeof detail === 'string' ? detail : JSON.stringify(detail));
    this.name = 'HttpError';
    this.status = status;
    this.detail = detail;
    this.headers = headers;
  }
}

/**
 * A refusal of a wrong secret: a password, an authenticator code or another Google account.
 * It counts against the account and the address it came from (attempts.ts).
 */
export class FailedAttempt extends HttpError {
  constructor(status: number, detail: string) {
    super(status, detail);
    this.name = 'FailedAttempt';
  }
}

export const notAuthenticated = () => new HttpError(401, 'Not authenticated');
export const stepUpRequired = () => new HttpError(403, { error: 'step_up_required' });

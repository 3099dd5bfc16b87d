import type { ErrorDetail } from '../../contract';

/** A refusal that the error handler turns into a body of the form {"detail": ...}. */
export class HttpError extends Error {
  readonly status: number;
  readonly detail: ErrorDetail;

  constructor(status: number, detail: ErrorDetail) {
    super(typeof detail === 'string' ? detail : JSON.stringify(detail));
    this.name = 'HttpError';
    this.status = status;
    this.detail = detail;
  }
}

export const notAuthenticated = () => new HttpError(401, 'Not authenticated');
export const stepUpRequired = () => new HttpError(403, { error: 'step_up_required' });

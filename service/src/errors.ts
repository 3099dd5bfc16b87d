import type { ErrorDetail, ValidationItem } from '../../contract';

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

/**
 * Reads the fields of a JSON body and collects every problem, so one refusal
 * lists them all, each as {msg, loc, type}.
 */
export class BodyReader {
  private readonly record: Record<string, unknown>;
  private readonly issues: ValidationItem[] = [];

  constructor(body: unknown) {
    const isRecord = typeof body === 'object' && body !== null && !Array.isArray(body);
    this.record = isRecord ? (body as Record<string, unknown>) : {};
    if (!isRecord) this.issues.push({ msg: 'Request body must be a JSON object', loc: ['body'], type: 'type_error' });
  }

  private fail(name: string, msg: string, type: string): void {
    this.issues.push({ msg: `${name}: ${msg}`, loc: ['body', name], type });
  }

  /** A required text; `min` and `max` count characters. */
  text(name: string, limits: { min?: number; max?: number } = {}): string {
    const value = this.record[name];
    if (value === undefined || value === null) {
      this.fail(name, 'field required', 'missing');
      return '';
    }
    if (typeof value !== 'string') {
      this.fail(name, 'must be text', 'string_type');
      return '';
    }
    const { min = 0, max = 4096 } = limits;
    if (value.length < min) this.fail(name, `must be at least ${min} characters`, 'string_too_short');
    if (value.length > max) this.fail(name, `must be at most ${max} characters`, 'string_too_long');
    return value;
  }

  /** An optional text: absent, null and empty all read as null. */
  optionalText(name: string, max = 4096): string | null {
    const value = this.record[name];
    if (value === undefined || value === null || value === '') return null;
    if (typeof value !== 'string') {
      this.fail(name, 'must be text', 'string_type');
      return null;
    }
    if (value.length > max) this.fail(name, `must be at most ${max} characters`, 'string_too_long');
    return value;
  }

  email(name: string): string {
    const value = this.text(name, { max: 254 }).trim().toLowerCase();
    if (value !== '' && !/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(value)) {
      this.fail(name, 'not a valid email address', 'value_error');
    }
    return value;
  }

  /** Throws the collected problems as a 422 refusal. */
  done(): void {
    if (this.issues.length > 0) throw new HttpError(422, this.issues);
  }
}

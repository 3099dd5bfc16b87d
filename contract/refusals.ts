// How the service refuses: every error body carries `detail` in one of three shapes,
// and a few codes the client reacts to before showing any text.

/** One item of a validation refusal. */
export interface ValidationItem {
  msg: string;
  loc?: (string | number)[];
  type?: string;
}

/** A refusal with a machine-readable code and the fields that go with it. */
export interface CodedDetail {
  error: string;
  type_exactly?: string;
  failed?: string[];
  reasons?: string[];
  can_override?: boolean;
}

export type ErrorDetail = string | ValidationItem[] | CodedDetail;

export interface ErrorBody {
  detail: ErrorDetail;
}

/** Codes the client reacts to before turning a refusal into text. */
export const STEP_UP_REQUIRED = 'step_up_required';
export const MFA_REQUIRED = 'mfa_required';

/** A plain acknowledgement; `detail` is the text a screen may show. */
export interface DetailAnswer {
  detail?: string;
}

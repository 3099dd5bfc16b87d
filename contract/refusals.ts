// How the service refuses: every error body carries `detail` in one of three shapes,
// and a few codes the client reacts to before showing any text.
import * as v from 'valibot';
import { maybeText } from './fields';

/** One item of a validation refusal; an item without a message is left out of the sentence. */
export const ValidationItem = v.object({
  msg: maybeText,
  loc: v.optional(v.array(v.union([v.string(), v.number()]))),
  type: v.optional(v.string()),
});
export type ValidationItem = v.InferOutput<typeof ValidationItem>;

/** A refusal with a machine-readable code and the fields that go with it. */
export const CodedDetail = v.object({
  error: v.string(),
  type_exactly: v.optional(v.string()),
  failed: v.optional(v.array(v.string())),
  reasons: v.optional(v.array(v.string())),
  can_override: v.optional(v.boolean()),
});
export type CodedDetail = v.InferOutput<typeof CodedDetail>;

export const ErrorDetail = v.union([v.string(), v.array(ValidationItem), CodedDetail]);
export type ErrorDetail = v.InferOutput<typeof ErrorDetail>;

export const ErrorBody = v.object({ detail: ErrorDetail });
export type ErrorBody = v.InferOutput<typeof ErrorBody>;

/** Codes the client reacts to before turning a refusal into text. */
export const STEP_UP_REQUIRED = 'step_up_required';
export const MFA_REQUIRED = 'mfa_required';

/** A plain acknowledgement; `detail` is the text a screen may show. */
export const DetailAnswer = v.object({ detail: maybeText });
export type DetailAnswer = v.InferOutput<typeof DetailAnswer>;

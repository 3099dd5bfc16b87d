// Identity and session: sign-in, accounts, the signed-in user and the security centre.
import * as v from 'valibot';
import { blank, flag, id, listOf, maybeText, texts } from './fields';

// ---------------------------------------------------------------------------
// Session: sign-in, refresh, sign-out and step-up.

/** The answer of login, Google login and refresh. */
export const Session = v.object({
  access_token: v.string(),
  refresh_token: v.string(),
  device_id: v.string(),
  token_type: v.optional(v.string()),
});
export type Session = v.InferOutput<typeof Session>;

export const LoginRequest = v.object({
  email: v.string(),
  password: v.string(),
  totp_code: v.nullable(v.string()),
  device_id: v.nullable(v.string()),
  device_label: v.string(),
});
export type LoginRequest = v.InferOutput<typeof LoginRequest>;

export const GoogleLoginRequest = v.object({
  credential: v.string(),
  totp_code: v.nullable(v.string()),
  device_id: v.nullable(v.string()),
  device_label: v.string(),
});
export type GoogleLoginRequest = v.InferOutput<typeof GoogleLoginRequest>;

export const RefreshRequest = v.object({ refresh_token: v.string() });
export type RefreshRequest = v.InferOutput<typeof RefreshRequest>;

export const LogoutRequest = RefreshRequest;
export type LogoutRequest = RefreshRequest;

export const StepUpRequest = v.object({
  password: v.string(),
  totp_code: v.nullable(v.string()),
  google_credential: v.nullable(v.string()),
});
export type StepUpRequest = v.InferOutput<typeof StepUpRequest>;

export const StepUpAnswer = v.object({
  step_up_token: v.string(),
  /** Lifetime in seconds. */
  expires_in: v.number(),
});
export type StepUpAnswer = v.InferOutput<typeof StepUpAnswer>;

// ---------------------------------------------------------------------------
// Accounts: registration, e-mail links, Google configuration, two-factor.

export const RegisterRequest = v.object({ email: v.string(), password: v.string(), accepted_terms: v.string() });
export type RegisterRequest = v.InferOutput<typeof RegisterRequest>;

export const VerifyEmailRequest = v.object({ token: v.string() });
export type VerifyEmailRequest = v.InferOutput<typeof VerifyEmailRequest>;

export const ForgotPasswordRequest = v.object({ email: v.string() });
export type ForgotPasswordRequest = v.InferOutput<typeof ForgotPasswordRequest>;

export const ResetPasswordRequest = v.object({ token: v.string(), new_password: v.string() });
export type ResetPasswordRequest = v.InferOutput<typeof ResetPasswordRequest>;

/** Read whatever the status: a refusal's body has no `enabled`, which keeps Google sign-in off. */
export const GoogleSignInConfig = v.object({
  enabled: flag,
  client_id: v.nullish(v.string(), null),
});
export type GoogleSignInConfig = v.InferOutput<typeof GoogleSignInConfig>;

/** One mail of the development outbox (dev and test services only); only `template` and the token are read. */
export const DevOutboxMail = v.object({
  /** "verify_email" or "reset_password". */
  template: blank,
  to: v.optional(v.string()),
  payload: v.nullish(v.object({ token: maybeText }), {}),
});
export type DevOutboxMail = v.InferOutput<typeof DevOutboxMail>;

export const DevOutbox = v.array(DevOutboxMail);

export const MfaEnrollAnswer = v.object({
  /** The key typed into an authenticator app: without it there is nothing to enrol. */
  secret: v.string(),
  otpauth_url: v.optional(v.string()),
});
export type MfaEnrollAnswer = v.InferOutput<typeof MfaEnrollAnswer>;

export const MfaConfirmRequest = v.object({ code: v.string() });
export type MfaConfirmRequest = v.InferOutput<typeof MfaConfirmRequest>;

// ---------------------------------------------------------------------------
// The signed-in user.

export const Me = v.object({
  /** Greets the person and names the account: the frame has nothing to show without it. */
  email: v.string(),
  /** Anything but true leaves the operator pages hidden. */
  is_admin: flag,
  google_only: flag,
  /** Anything but false means real-money trading is off at the service. */
  paper_mode: v.nullish(v.boolean()),
  mfa_enabled: flag,
  /** Anything but true keeps the real-money account types switched off. */
  live_brokers: flag,
});
export type Me = v.InferOutput<typeof Me>;

// Settings: security centre, risk limits and kill switch, Telegram approvals.

/** One entry of an account's or the service's recent security activity. */
export const SecurityEvent = v.object({
  /** ISO-8601 date and time. */
  ts: blank,
  /** Dotted code whose first part names the area: "auth.login", "risk.kill_switch_on". */
  action: blank,
  /** Null or empty when the service has none. */
  ip: v.nullish(v.string(), null),
});
export type SecurityEvent = v.InferOutput<typeof SecurityEvent>;

export const PostureItem = v.object({
  id: blank,
  /** "ok", "warn" or "info"; any other status is shown without an icon. */
  status: blank,
  title: blank,
  detail: blank,
});
export type PostureItem = v.InferOutput<typeof PostureItem>;

export const SecurityPosture = v.object({
  /** 0 to 100: the ring is drawn from it. */
  score: v.number(),
  kill_switch: flag,
  items: listOf(PostureItem),
  not_built: listOf(v.string()),
  recent: listOf(SecurityEvent),
});
export type SecurityPosture = v.InferOutput<typeof SecurityPosture>;

export const Device = v.object({
  /** Put into the path of its sign-out. */
  id,
  label: blank,
  last_seen: v.nullish(v.string(), null),
  current: flag,
});
export type Device = v.InferOutput<typeof Device>;

export const Devices = v.array(Device);

export const IpAllowList = v.object({
  /** Fills the text area a save sends back: without it a save would wipe the list. */
  entries: texts,
  your_ip: v.nullish(v.string(), null),
});
export type IpAllowList = v.InferOutput<typeof IpAllowList>;

export const IpAllowListUpdate = v.object({ entries: texts });
export type IpAllowListUpdate = v.InferOutput<typeof IpAllowListUpdate>;

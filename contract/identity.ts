// Identity and session: sign-in, accounts, the signed-in user and the security centre.

// ---------------------------------------------------------------------------
// Session: sign-in, refresh, sign-out and step-up.

/** The answer of login, Google login and refresh. */
export interface Session {
  access_token: string;
  refresh_token: string;
  device_id: string;
  token_type?: string;
}

export interface LoginRequest {
  email: string;
  password: string;
  totp_code: string | null;
  device_id: string | null;
  device_label: string;
}

export interface GoogleLoginRequest {
  credential: string;
  totp_code: string | null;
  device_id: string | null;
  device_label: string;
}

export interface RefreshRequest {
  refresh_token: string;
}

export type LogoutRequest = RefreshRequest;

export interface StepUpRequest {
  password: string;
  totp_code: string | null;
  google_credential: string | null;
}

export interface StepUpAnswer {
  step_up_token: string;
  /** Lifetime in seconds. */
  expires_in: number;
}

// ---------------------------------------------------------------------------
// Accounts: registration, e-mail links, Google configuration, two-factor.

export interface RegisterRequest {
  email: string;
  password: string;
  accepted_terms: string;
}

export interface VerifyEmailRequest {
  token: string;
}

export interface ForgotPasswordRequest {
  email: string;
}

export interface ResetPasswordRequest {
  token: string;
  new_password: string;
}

export interface GoogleSignInConfig {
  enabled: boolean;
  client_id: string | null;
}

/** One mail of the development outbox (dev and test services only). */
export interface DevOutboxMail {
  /** "verify_email" or "reset_password". */
  template: string;
  to: string;
  payload: { token?: string };
}

export interface MfaEnrollAnswer {
  secret: string;
  otpauth_url?: string;
}

export interface MfaConfirmRequest {
  code: string;
}

// ---------------------------------------------------------------------------
// The signed-in user.

export interface Me {
  email: string;
  is_admin: boolean;
  google_only: boolean;
  /** Anything but false means real-money trading is off at the service. */
  paper_mode?: boolean | null;
  mfa_enabled: boolean;
  live_brokers: boolean;
}

// Settings: security centre, risk limits and kill switch, Telegram approvals.

/** One entry of an account's or the service's recent security activity. */
export interface SecurityEvent {
  /** ISO-8601 date and time. */
  ts: string;
  /** Dotted code whose first part names the area: "auth.login", "risk.kill_switch_on". */
  action: string;
  ip: string | null;
}

export interface PostureItem {
  id: string;
  /** "ok", "warn" or "info"; any other status is shown without an icon. */
  status: string;
  title: string;
  detail: string;
}

export interface SecurityPosture {
  /** 0 to 100. */
  score: number;
  kill_switch: boolean;
  items: PostureItem[];
  not_built: string[];
  recent: SecurityEvent[];
}

export interface Device {
  id: string | number;
  label: string;
  last_seen: string | null;
  current: boolean;
}

export interface IpAllowList {
  entries: string[];
  your_ip: string | null;
}

export interface IpAllowListUpdate {
  entries: string[];
}

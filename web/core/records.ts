// The records that pass between the page application and the trading service.
// The page client, every page and the local stand-in service all import these,
// so a change to a record shows up as a type error on both sides.
// Add new records under a section named after the feature that uses them.

// ---------------------------------------------------------------------------
// Errors: every refusal carries a body whose `detail` takes one of three shapes.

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

// ---------------------------------------------------------------------------
// Outcome of a user action, shown above a view's content (see NoticeBox).

export interface Notice {
  kind: 'ok' | 'err';
  text: string;
}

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

// ---------------------------------------------------------------------------
// Market data: index quotes and the session calendar.

export interface IndexQuote {
  price?: number;
  /** Today's change in percent units: 0.53 means 0.53 %. */
  change_pct?: number;
  error?: string;
}

export type IndexQuotes = Record<string, IndexQuote>;

export interface MarketHoliday {
  date: string;
  name: string;
}

export interface MarketCalendar {
  open_now: boolean;
  trading_day: boolean;
  holiday?: string | null;
  /** Closing time of day, US Eastern, shown as sent. */
  close: string;
  early_close: boolean;
  next_trading_day: string;
  upcoming_holidays: MarketHoliday[];
}

// ---------------------------------------------------------------------------
// Service health.

export interface Health {
  status: 'ok';
  version: string;
}

// ---------------------------------------------------------------------------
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

/** The limits a save sends; the kill switch is never part of it. */
export interface RiskLimitsUpdate {
  max_order_value: number;
  /** Percent units: 5 means 5 %. */
  max_daily_loss_pct: number;
  max_exposure_pct: number;
  max_open_positions: number;
  max_strategy_allocation_pct: number;
  /** Times of day, New York time ("09:30"). */
  window_start: string;
  window_end: string;
  /** Null: any stock. */
  approved_symbols: string[] | null;
  pdt_guard: boolean;
}

/** The answer of reading or saving the limits and of both kill-switch calls. */
export interface RiskLimits extends Omit<RiskLimitsUpdate, 'pdt_guard'> {
  pdt_guard?: boolean;
  kill_switch: boolean;
}

export interface TelegramChat {
  id: string | number;
  username: string | null;
}

export interface TelegramStatus {
  configured: boolean;
  /** The bot's user name, without "@". */
  bot: string;
  linked: TelegramChat[];
}

export interface TelegramLink {
  /** Opens the chat with the bot; absent when the command has to be sent by hand. */
  url?: string;
  command: string;
}

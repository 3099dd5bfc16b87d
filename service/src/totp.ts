// Time-based one-time codes: HMAC-SHA-1, six digits, 30-second steps.
import { createHmac, randomBytes } from 'node:crypto';
import { sameText } from './secrets';

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
const STEP_SECONDS = 30;
const DIGITS = 6;

export function base32Encode(bytes: Buffer): string {
  let bits = 0;
  let value = 0;
  let out = '';
  for (const byte of bytes) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += ALPHABET[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += ALPHABET[(value << (5 - bits)) & 31];
  return out;
}

export function base32Decode(text: string): Buffer {
  const clean = text.toUpperCase().replace(/[\s=-]/g, '');
  let bits = 0;
  let value = 0;
  const out: number[] = [];
  for (const char of clean) {
    const index = ALPHABET.indexOf(char);
    if (index < 0) throw new Error('not base32');
    value = (value << 5) | index;
    bits += 5;
    if (bits >= 8) {
      out.push((value >>> (bits - 8)) & 255);
      bits -= 8;
    }
  }
  return Buffer.from(out);
}

export function newTotpSecret(): string {
  return base32Encode(randomBytes(20));
}

function hotp(key: Buffer, counter: number): string {
  const message = Buffer.alloc(8);
  message.writeBigUInt64BE(BigInt(counter));
  const digest = createHmac('sha1', key).update(message).digest();
  const offset = (digest[digest.length - 1] ?? 0) & 0x0f;
  const code = (digest.readUInt32BE(offset) & 0x7fffffff) % 10 ** DIGITS;
  return code.toString().padStart(DIGITS, '0');
}

/** The code of the step that holds `nowMs`. */
export function totpCode(secret: string, nowMs: number): string {
  return hotp(base32Decode(secret), Math.floor(nowMs / 1000 / STEP_SECONDS));
}

/** The step a code belongs to: the current one or one either side, for clock drift; null when none. */
export function matchTotpStep(secret: string, code: string, nowMs: number): number | null {
  if (!/^\d{6}$/.test(code)) return null;
  const key = base32Decode(secret);
  const step = Math.floor(nowMs / 1000 / STEP_SECONDS);
  let match: number | null = null;
  // Every candidate is compared, so the time taken does not tell which one matched.
  for (const drift of [-1, 0, 1]) if (sameText(hotp(key, step + drift), code)) match = step + drift;
  return match;
}

/** Accepts the code of the current step or of one step either side, for clock drift. */
export function verifyTotp(secret: string, code: string, nowMs: number): boolean {
  return matchTotpStep(secret, code, nowMs) !== null;
}

export function otpauthUrl(secret: string, account: string): string {
  const label = encodeURIComponent(`Morlesk:${account}`);
  return `otpauth://totp/${label}?secret=${secret}&issuer=Morlesk&algorithm=SHA1&digits=6&period=30`;
}

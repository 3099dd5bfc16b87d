import { describe, expect, it } from 'vitest';
import { base32Decode, base32Encode, totpCode, verifyTotp } from './totp';

// The SHA-1 key of the published reference vectors, and its six-digit codes.
const KEY = base32Encode(Buffer.from('12345678901234567890'));

describe('authenticator codes', () => {
  it('encodes the reference key as the published base32 text and back', () => {
    expect(KEY).toBe('GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ');
    expect(base32Decode(KEY.toLowerCase()).toString()).toBe('12345678901234567890');
  });

  it.each([
    { seconds: 59, code: '287082' },
    { seconds: 1111111109, code: '081804' },
    { seconds: 1111111111, code: '050471' },
    { seconds: 1234567890, code: '005924' },
    { seconds: 2000000000, code: '279037' },
    { seconds: 20000000000, code: '353130' },
  ])('at $seconds s the code is $code', ({ seconds, code }) => {
    expect(totpCode(KEY, seconds * 1000)).toBe(code);
  });

  it.each([
    { drift: -60, ok: false },
    { drift: -30, ok: true },
    { drift: 0, ok: true },
    { drift: 30, ok: true },
    { drift: 60, ok: false },
  ])('a code $drift s away from the clock is accepted=$ok', ({ drift, ok }) => {
    const now = 1234567890_000;
    expect(verifyTotp(KEY, totpCode(KEY, now + drift * 1000), now)).toBe(ok);
  });

  it.each(['', '12345', '1234567', 'abcdef', ' 005924'])('refuses the malformed code "%s"', (code) => {
    expect(verifyTotp(KEY, code, 1234567890_000)).toBe(false);
  });
});

// Secrets the service keeps (such as the news-source token) are sealed with the master key before
// they reach the state, which is written to disk: AES-256-GCM, a fresh nonce per seal.
import { createCipheriv, createDecipheriv, createHash, randomBytes } from 'node:crypto';

/** Plain JSON, so it can live in a state slice; every part base64url. */
export interface SealedText {
  iv: string;
  tag: string;
  data: string;
}

/** Without QUIL_MASTER_KEYS a key of this process only: sealed texts do not outlive a restart. */
const processKey = randomBytes(32);

/** The keys to open with, newest first; the first one seals. */
function masterKeys(): Buffer[] {
  const configured = (process.env.QUIL_MASTER_KEYS ?? '')
    .split(',')
    .map((key) => key.trim())
    .filter((key) => key !== '')
    .map((key) => createHash('sha256').update(key).digest());
  return configured.length > 0 ? configured : [processKey];
}

export function seal(text: string): SealedText {
  const [key] = masterKeys();
  const iv = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key as Buffer, iv);
  const data = Buffer.concat([cipher.update(text, 'utf8'), cipher.final()]);
  return { iv: iv.toString('base64url'), tag: cipher.getAuthTag().toString('base64url'), data: data.toString('base64url') };
}

/** The sealed text, or null when no key at hand opens it. */
export function unseal(sealed: SealedText): string | null {
  for (const key of masterKeys()) {
    try {
      const decipher = createDecipheriv('aes-256-gcm', key, Buffer.from(sealed.iv, 'base64url'));
      decipher.setAuthTag(Buffer.from(sealed.tag, 'base64url'));
      return Buffer.concat([decipher.update(Buffer.from(sealed.data, 'base64url')), decipher.final()]).toString('utf8');
    } catch {
      // Sealed under another key: try the next.
    }
  }
  return null;
}

// The shell's content-security policy, extended per HTML response the way the
// shell's page server does it: the bundle's hash in script-src, and one fresh
// nonce per marked style or script element.
import { createHash, randomBytes } from 'node:crypto';

export const STYLE_PLACEHOLDER = '__SHELL_STYLE_NONCE__';
export const SCRIPT_PLACEHOLDER = '__SHELL_SCRIPT_NONCE__';

export function hashSource(bytes: Buffer): string {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

/** The stored policy with {service-origin} filled in. */
export function storedPolicy(template: string, serviceOrigin: string): string {
  return template.trim().replaceAll('{service-origin}', serviceOrigin);
}

function parse(policy: string): Map<string, string[]> {
  const directives = new Map<string, string[]>();
  for (const part of policy.split(';')) {
    const [name, ...sources] = part.trim().split(/\s+/);
    if (name) directives.set(name, sources);
  }
  return directives;
}

function freshNonce(): string {
  return randomBytes(8).readBigUInt64BE().toString();
}

/** Replaces each placeholder with its own nonce; yields the new text and the nonces in order. */
function fillNonces(text: string, placeholder: string): { text: string; nonces: string[] } {
  const nonces: string[] = [];
  const filled = text.replaceAll(placeholder, () => {
    const nonce = freshNonce();
    nonces.push(nonce);
    return nonce;
  });
  return { text: filled, nonces };
}

function extend(directives: Map<string, string[]>, name: string, nonces: string[], hashes: string[]): void {
  if (nonces.length === 0 && hashes.length === 0) return;
  const sources = directives.get(name) ?? [];
  if (!sources.includes("'self'")) sources.push("'self'");
  sources.push(...nonces.map((n) => `'nonce-${n}'`), ...hashes);
  directives.set(name, sources);
}

/** The page text after nonce replacement and the policy header that goes with it. */
export function policyForPage(page: string, policy: string, scriptHashes: string[]): { page: string; header: string } {
  const directives = parse(policy);
  const scripts = fillNonces(page, SCRIPT_PLACEHOLDER);
  extend(directives, 'script-src', scripts.nonces, scriptHashes);
  const styles = fillNonces(scripts.text, STYLE_PLACEHOLDER);
  extend(directives, 'style-src', styles.nonces, []);
  const header = [...directives].map(([name, sources]) => [name, ...sources].join(' ')).join('; ');
  return { page: styles.text, header };
}

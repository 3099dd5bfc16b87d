export type HashRouteName = 'verify' | 'reset' | 'forgot';

export interface HashRoute {
  route: HashRouteName;
  /** Letters, digits, "_" and "-" only; empty when the hash carries none. */
  token: string;
}

// Anchored at the start only: e-mail clients and mail scanners append their own query text.
const HASH_ROUTE = /^#\/(verify|reset|forgot)(?:\?token=([\w-]+))?/;

export function parseHashRoute(): HashRoute | null {
  const match = HASH_ROUTE.exec(window.location.hash);
  if (!match) return null;
  return { route: match[1] as HashRouteName, token: match[2] ?? '' };
}

/** The terms a new account accepts; the service records which version was agreed to. */
export const TERMS_VERSION = '2026-11-15';

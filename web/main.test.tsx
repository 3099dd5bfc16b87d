import { describe, expect, it } from 'vitest';

describe('build-time service address', () => {
  it('is an http(s) origin without a trailing slash', () => {
    expect(__MORLESK_API_URL__).toMatch(/^https?:\/\/[^/]+$/);
  });
});

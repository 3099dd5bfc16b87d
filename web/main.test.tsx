import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('./core/AppShell', () => ({ AppShell: () => null }));

afterEach(() => {
  vi.restoreAllMocks();
  delete document.documentElement.dataset.theme;
});

// The entry applies the stored theme before anything renders (there is no #root here).
async function themeAtEntry(): Promise<string | undefined> {
  vi.resetModules();
  await import('./main');
  return document.documentElement.dataset.theme;
}

describe('theme at entry', () => {
  it.each([
    { stored: 'light', theme: 'light' },
    { stored: 'dark', theme: 'dark' },
    { stored: 'Light', theme: 'dark' },
    { stored: 'sepia', theme: 'dark' },
    { stored: null, theme: 'dark' },
  ])('quil_theme $stored gives $theme', async ({ stored, theme }) => {
    if (stored !== null) localStorage.setItem('quil_theme', stored);
    expect(await themeAtEntry()).toBe(theme);
  });

  it('storage that cannot be read gives dark', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(await themeAtEntry()).toBe('dark');
  });
});

export type Theme = 'light' | 'dark';

const THEME_KEY = 'quil_theme';

/** The stored theme; anything but "light", or storage that cannot be read, is dark. */
export function storedTheme(): Theme {
  try {
    return localStorage.getItem(THEME_KEY) === 'light' ? 'light' : 'dark';
  } catch {
    return 'dark';
  }
}

export function appliedTheme(): Theme {
  return document.documentElement.dataset.theme === 'light' ? 'light' : 'dark';
}

// The window's own controls (a drop-down list's pop-up, the menu bar) are drawn by the desktop
// toolkit, not by the page: the desktop shell is told which theme is on, where it listens.
interface ShellMessages {
  webkit?: { messageHandlers?: { theme?: { postMessage(theme: Theme): void } } };
}

export function applyTheme(theme: Theme): void {
  document.documentElement.dataset.theme = theme;
  (window as ShellMessages).webkit?.messageHandlers?.theme?.postMessage(theme);
}

export function saveTheme(theme: Theme): void {
  try {
    localStorage.setItem(THEME_KEY, theme);
  } catch {
    // The theme still applies for this page.
  }
}

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppShell } from './core/AppShell';
import { applyTheme, storedTheme } from './core/theme';

applyTheme(storedTheme());
const mount = document.getElementById('root');
if (mount) {
  createRoot(mount).render(
    <StrictMode>
      <AppShell />
    </StrictMode>,
  );
}

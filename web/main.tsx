import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppShell } from './core/AppShell';
import { applyTheme, storedTheme } from './core/theme';
import { keepTypedKeysInTheirField } from './core/typingOrder';

applyTheme(storedTheme());
keepTypedKeysInTheirField(document);
const mount = document.getElementById('root');
if (mount) {
  createRoot(mount).render(
    <StrictMode>
      <AppShell />
    </StrictMode>,
  );
}

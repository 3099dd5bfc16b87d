import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

function readTheme(): 'light' | 'dark' {
  try {
    return localStorage.getItem('quil_theme') === 'light' ? 'light' : 'dark';
  } catch {
    return 'dark';
  }
}

function Root() {
  return <div className="boot">Loading...</div>;
}

document.documentElement.dataset.theme = readTheme();
const mount = document.getElementById('root');
if (mount) {
  createRoot(mount).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}

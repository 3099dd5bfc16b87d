// Builds the test-only chart page (e2e/chart-page) into dist/chart-page, apart from the app.
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { apiUrl } from './vite.config';

export default defineConfig({
  root: 'e2e/chart-page',
  base: '/',
  publicDir: false,
  plugins: [react()],
  define: { __MORLESK_API_URL__: JSON.stringify(apiUrl()) },
  build: {
    outDir: '../../dist/chart-page',
    emptyOutDir: true,
    // Readable stack traces when a test finds a console error.
    sourcemap: true,
  },
});

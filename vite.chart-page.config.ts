// Builds the test-only chart page (e2e/chart-page). shell/testserver runs it with an output folder in
// its build tree and packs the result for the page server that the end-to-end tests use.
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { REACT_ON_PREACT } from './vite.config';

export default defineConfig({
  root: 'e2e/chart-page',
  base: '/',
  publicDir: false,
  plugins: [react()],
  // The kit is measured on the renderer the application ships.
  resolve: { alias: REACT_ON_PREACT },
  build: {
    outDir: '../../dist/chart-page',
    emptyOutDir: true,
    // Readable stack traces when a test finds a console error.
    sourcemap: true,
    // Built under test, the libraries keep their development checks and outgrow the usual limit.
    chunkSizeWarningLimit: 2048,
  },
});

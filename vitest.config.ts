import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { REACT_ON_PREACT, apiUrl } from './vite.config';

export default defineConfig({
  plugins: [react()],
  // Components are tested on the renderer that ships; the testing library must resolve to it too.
  resolve: {
    alias: [
      ...REACT_ON_PREACT,
      { find: /^react-dom\/test-utils$/, replacement: fileURLToPath(new URL('./web/testing/act.ts', import.meta.url)) },
      { find: /^@testing-library\/react$/, replacement: '@testing-library/react/dist/@testing-library/react.esm.js' },
    ],
  },
  define: { __MORLESK_API_URL__: JSON.stringify(apiUrl()) },
  test: {
    // CI may have two cores shared by jsdom, the service and the build.
    testTimeout: 20_000,
    projects: [
      {
        extends: true,
        test: {
          name: 'web',
          environment: 'jsdom',
          include: ['web/**/*.test.{ts,tsx}', 'scripts/**/*.test.ts'],
          setupFiles: ['web/testing/setup.ts'],
          server: { deps: { inline: ['@testing-library/react'] } },
        },
      },
      {
        extends: true,
        test: {
          name: 'service',
          environment: 'node',
          include: ['service/**/*.test.ts', 'contract/**/*.test.ts'],
          setupFiles: ['service/src/testSetup.ts'],
        },
      },
    ],
  },
});

import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { apiUrl } from './vite.config';

export default defineConfig({
  plugins: [react()],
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
        },
      },
      {
        extends: true,
        test: { name: 'service', environment: 'node', include: ['service/**/*.test.ts'] },
      },
    ],
  },
});

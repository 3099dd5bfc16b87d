import { defineConfig } from 'vitest/config';

// The real application under WebKitWebDriver (scripts/webdriver-walk sets the display and the build).
export default defineConfig({
  test: {
    name: 'webdriver',
    environment: 'node',
    include: ['e2e/webdriver/**/*.walk.ts'],
    fileParallelism: false,
    testTimeout: 180_000,
    hookTimeout: 60_000,
  },
});

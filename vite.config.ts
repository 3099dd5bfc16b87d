import { readFileSync } from 'node:fs';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { staticPages } from './scripts/check-pages';

// The service address is fixed at build time; the shell's policy reads the same variable.
export function apiUrl(): string {
  const fromEnv = process.env.MORLESK_API_URL?.trim();
  if (fromEnv) return fromEnv.replace(/\/+$/, '');
  return readFileSync(new URL('./config/api-url', import.meta.url), 'utf8').trim().replace(/\/+$/, '');
}

export default defineConfig({
  root: 'web',
  publicDir: 'public',
  base: '/',
  plugins: [react(), staticPages()],
  define: {
    __MORLESK_API_URL__: JSON.stringify(apiUrl()),
  },
  build: {
    outDir: '../dist/web',
    emptyOutDir: true,
    assetsDir: 'assets',
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        // One script bundle and one style sheet: the shell hashes the bundle into its policy.
        inlineDynamicImports: true,
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
});

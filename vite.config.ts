import { readFileSync } from 'node:fs';
import { defineConfig } from 'vite';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { staticPages } from './scripts/check-pages';

// The service address is fixed at build time; the shell's policy reads the same variable.
export function apiUrl(): string {
  const fromEnv = process.env.MORLESK_API_URL?.trim();
  if (fromEnv) return fromEnv.replace(/\/+$/, '');
  return readFileSync(new URL('./config/api-url', import.meta.url), 'utf8').trim().replace(/\/+$/, '');
}

// Pages are written against React's API; the small compatible renderer draws them. React DOM alone
// weighed a third of the bundle the page may carry.
export const REACT_ON_PREACT = [
  { find: /^react$/, replacement: 'preact/compat' },
  { find: /^react-dom$/, replacement: 'preact/compat' },
  { find: /^react-dom\/client$/, replacement: 'preact/compat/client' },
  
  { find: /^react\/jsx-runtime$/, replacement: 'preact/jsx-runtime' },
  { find: /^react\/jsx-dev-runtime$/, replacement: 'preact/jsx-dev-runtime' },
];

/** The most the one script bundle may weigh, raw: it is parsed before the first page is drawn. */
export const BUNDLE_LIMIT_BYTES = 377_000;

// A build whose bundle outgrows the limit fails; scripts/bench-pages prints its size.
function bundleLimit(): Plugin {
  return {
    name: 'morlesk-bundle-limit',
    apply: 'build',
    generateBundle(_options, bundle) {
      for (const item of Object.values(bundle)) {
        if (item.type !== 'chunk') continue;
        const size = Buffer.byteLength(item.code);
        if (size > BUNDLE_LIMIT_BYTES) {
          this.error(`${item.fileName} is ${size.toLocaleString('en')} bytes, over the ${BUNDLE_LIMIT_BYTES.toLocaleString('en')} bytes the bundle may weigh`);
        }
      }
    },
  };
}

export default defineConfig({
  root: 'web',
  publicDir: 'public',
  base: '/',
  plugins: [react(), staticPages(), bundleLimit()],
  resolve: { alias: REACT_ON_PREACT },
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

// Builds the page benchmark's comparator (bare.html) on its own, apart from the chart page the
// end-to-end tests pack: the chart library drawing directly, without React or the kit.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  publicDir: false,
  build: {
    rollupOptions: { input: fileURLToPath(new URL('./bare.html', import.meta.url)) },
    chunkSizeWarningLimit: 2048,
  },
});

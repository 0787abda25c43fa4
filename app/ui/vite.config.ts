// Build and test configuration of the page. The build goes to app/dist, which the
// backend embeds; nothing may be emitted elsewhere.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  base: '/',
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // The entry chunk is the whole page on purpose (React and every page: it is read from the
    // program's memory, not a network, and scripts/page-size holds the first load to its
    // budget); only the spreadsheet library is split off. The limit sits above that entry
    // (about 570 kB) and below the entry plus the spreadsheet library (over 1 MB), so the
    // warning still tells when a large library lands in the entry by mistake.
    chunkSizeWarningLimit: 800,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/setup.ts'],
    restoreMocks: true,
    // A loaded CI machine can take seconds to render a large page; a test's own
    // waits still fail fast.
    testTimeout: 20000,
  },
});

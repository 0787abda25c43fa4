// Build and test configuration of the page. The build goes to app/dist, which the
// backend embeds; nothing may be emitted elsewhere.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  base: '/',
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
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

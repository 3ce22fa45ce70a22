/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  // The window serves the built files through its own URI scheme, and the
  // loopback bridge from its own root: every reference must stay relative.
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Fonts and icons are served as files by the window's asset table, never
    // inlined, so the six font files stay six files.
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/testSetup.ts'],
    // The component tests drive the whole page; on a machine busy with builds
    // the 5 s default cuts off tests that are only slow, not stuck.
    testTimeout: 20_000,
  },
});

/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';

// The early script (src/early.ts) is an entry of its own, loaded with `async`
// ahead of the main bundle, so it runs as soon as it arrives instead of after
// the main bundle is compiled. Only the built page has it: outside the shell
// there is no bridge to call.
function earlyEntry(): Plugin {
  return {
    name: 'merivane-early-entry',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const chunk = Object.values(ctx.bundle ?? {}).find(
          (c) => c.type === 'chunk' && c.isEntry && c.name === 'early',
        );
        if (chunk === undefined) throw new Error('the early entry was not built');
        return [
          {
            tag: 'script',
            attrs: { type: 'module', async: true, crossorigin: true, src: `./${chunk.fileName}` },
            injectTo: 'head-prepend',
          },
        ];
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), earlyEntry()],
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
    rollupOptions: { input: { index: 'index.html', early: 'src/early.ts' } },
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

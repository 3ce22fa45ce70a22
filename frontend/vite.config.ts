/// <reference types="vitest/config" />
import { build, defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { FIRST_FACES } from './src/styles/firstFaces';

// The early script (src/early.ts) is built on its own into one small script
// with nothing to import, and written into the page itself, ahead of the
// title: it runs as the page is read, so the first commands leave before any
// script file has even arrived. Its call names the first faces' files as
// built (their names carry a hash), so that the window can ask for them at
// once. Only the built page has it: outside the shell there is no bridge to
// call.
function earlyScript(): Plugin {
  let code = '';
  return {
    name: 'merivane-early-script',
    apply: 'build',
    async buildStart() {
      const out = await build({
        configFile: false,
        root: decodeURIComponent(new URL('.', import.meta.url).pathname),
        logLevel: 'warn',
        build: {
          write: false,
          minify: true,
          lib: { entry: 'src/early.ts', formats: ['iife'], name: 'merivaneEarly', fileName: 'early' },
        },
      });
      const chunk = (Array.isArray(out) ? out : [out])
        .flatMap((o) => ('output' in o ? o.output : []))
        .find((c) => c.type === 'chunk');
      if (chunk === undefined || chunk.type !== 'chunk') throw new Error('the early script was not built');
      code = chunk.code.trim().replaceAll('</script', '<\\/script');
    },
    transformIndexHtml: {
      order: 'post',
      handler(html, { bundle }) {
        if (!html.includes('<title>'))
          throw new Error('index.html has no <title> to put the early script before');
        const files = Object.keys(bundle ?? {});
        const faces = FIRST_FACES.map(({ file }) => {
          const built = files.find((f) => new RegExp(`^assets/${file}-[\\w-]+\\.woff2$`).test(f));
          if (built === undefined) throw new Error(`the built page has no file for the face ${file}`);
          return `./${built}`;
        });
        const call = `merivaneEarly.start(${JSON.stringify(faces)});`;
        return html.replace('<title>', `<script>${code}\n${call}</script>\n    <title>`);
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), earlyScript()],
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
  // The tests read the back end's sources (its refusal texts) from the
  // repository beside the page.
  server: { fs: { allow: ['..'] } },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/testSetup.ts'],
    // Every file a worker runs shares its jsdom window and the libraries it
    // has loaded: setting up a window and loading React again for each file
    // took twice the CPU time of the tests themselves. src/testSetup.ts reads
    // the page's own modules afresh and clears what a file leaves behind.
    isolate: false,
    // The component tests drive the whole page and wait on states (one hang
    // limit in src/testSetup.ts); a test or hook is cut off only well after
    // that, so a busy machine makes them slower, never failing.
    testTimeout: 300_000,
    hookTimeout: 300_000,
  },
});

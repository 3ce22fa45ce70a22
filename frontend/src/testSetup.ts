// Runs before every test file: each Testing Library test starts on an empty page.
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// findBy… and waitFor wait for the state they look for for as long as it
// takes: a busy machine may take many seconds to draw a view. The one limit
// only reports a hang (the test's own limit, in vite.config.ts, is above it).
configure({ asyncUtilTimeout: 60_000 });

afterEach(() => {
  cleanup();
  localStorage.clear();
});

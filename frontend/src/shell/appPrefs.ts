// The preferences answer and the texts about new versions that the start-up
// check and the Settings view share.
import { useEffect, useState } from 'react';
import { WEBSITE_URL } from '../api/client';
import type { LastCheck, PrefsAnswer } from '../api/records';
import { afterPaint } from '../common/afterPaint';
import { formatDateLong } from '../common/format';
import { useApi } from './apiContext';

export const WEBSITE_HOST = new URL(WEBSITE_URL).host;

export const UPDATE_CHECK_SENTENCE = `When Merivane starts, it asks ${WEBSITE_HOST} for the newest version number. It sends nothing about your money.`;

export type { LastCheck };

// Asks once, after the component is first painted; {} until answered or on
// failure.
export function useAppPrefs(): PrefsAnswer {
  const client = useApi();
  const [prefs, setPrefs] = useState<PrefsAnswer>({});
  useEffect(() => {
    let live = true;
    // A read the page makes by itself, not an act of the user: without an
    // answer the lines drawn from it are left out, claiming nothing.
    const cancel = afterPaint(() =>
      // eslint-disable-next-line merivane/changes-say-failures -- nothing was asked of the user
      client.getAppPrefs().then(
        (p) => {
          if (live && p && typeof p === 'object') setPrefs(p);
        },
        () => {},
      ),
    );
    return () => {
      live = false;
      cancel();
    };
  }, [client]);
  return prefs;
}

export function lastCheckText(last: LastCheck | null | undefined): string {
  if (!last) return 'No check yet.';
  const when = formatDateLong(String(last.date ?? last.at ?? '').slice(0, 10));
  let result = '';
  switch (last.result) {
    case 'available':
      result = `Version ${last.version ?? ''} is available at ${WEBSITE_HOST}.`;
      break;
    case 'skipped':
      result = `Version ${last.version ?? ''} is available. You chose to skip it.`;
      break;
    case 'newest':
      result = 'You have the newest version.';
      break;
    case 'no_answer':
      result = 'No answer from the website.';
      break;
  }
  return `Last check: ${when}. ${result}`.trimEnd();
}

// "1.4.0-preview.3" → "Version 1.4.0 preview 3"; any other → "Version {v} · beta".
export function versionText(version: string): string {
  const m = /^(\d+\.\d+\.\d+)-preview\.(\d+)$/.exec(version);
  return m ? `Version ${m[1]} preview ${m[2]}` : `Version ${version} · beta`;
}

// The sentences under a transfer form saying what the change typed would do
// to the accounts, asked once typing pauses.
import { useEffect, useRef, useState } from 'react';
import { couldNotWorkOut } from '../api/errors';
import type { AccountRecord } from '../api/records';
import type { NoteLine } from '../common/widgets';
import { useApi } from '../shell/apiContext';
import { transferPreviewLines, type TransferBody } from './sentences';

export const PREVIEW_WAIT_MS = 400;

export interface PreviewQuestion {
  // What preview_transfer is asked, and the transfer body the sentences name.
  request: Record<string, unknown>;
  body: TransferBody;
}

// Every change of `deps` drops the lines shown and, unless `question()` is
// null, asks again after the pause. An answer to an earlier question, or one
// arriving after the form closed, is never shown; a failed one says it could
// not be worked out, and why.
export function usePreviewLines(
  accounts: readonly AccountRecord[],
  question: () => PreviewQuestion | null,
  deps: readonly unknown[],
): NoteLine[] {
  const api = useApi();
  const [lines, setLines] = useState<NoteLine[]>([]);
  const asked = useRef(0);
  useEffect(() => {
    const ticket = ++asked.current;
    setLines([]);
    const q = question();
    if (!q) return;
    const timer = setTimeout(() => {
      api.previewTransfer(q.request).then(
        (answer) => {
          if (asked.current === ticket) setLines(transferPreviewLines(answer, q.body, accounts));
        },
        (e: unknown) => {
          if (asked.current === ticket) {
            setLines([{ text: couldNotWorkOut('what this transfer does to your accounts', e) }]);
          }
        },
      );
    }, PREVIEW_WAIT_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  useEffect(
    () => () => {
      asked.current += 1;
    },
    [],
  );
  return lines;
}

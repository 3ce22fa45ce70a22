// The sentences under a transfer form saying what the change typed would do
// to the accounts, asked once typing pauses.
import type { AccountRecord } from '../api/records';
import { useLatestAnswer } from '../common/useLatestAnswer';
import type { NoteLine } from '../common/widgets';
import { useApi } from '../shell/apiContext';
import { transferPreviewLines, type TransferBody } from './sentences';

// A transfer's form is longer than most: typing pauses a little longer.
const TRANSFER_WAIT_MS = 400;

export interface PreviewQuestion {
  // What preview_transfer is asked, and the transfer body the sentences name.
  request: Record<string, unknown>;
  body: TransferBody;
}

// The lines of the question as typed now (null asks nothing): a change of the
// question drops the lines shown and asks again after the pause.
export function usePreviewLines(
  accounts: readonly AccountRecord[],
  question: PreviewQuestion | null,
): NoteLine[] {
  const api = useApi();
  const answer = useLatestAnswer(
    question ? JSON.stringify([question.request, question.body]) : null,
    () => api.previewTransfer(question?.request ?? {}),
    'what this transfer does to your accounts',
    TRANSFER_WAIT_MS,
  );
  if (answer.state === 'failed') return [{ text: answer.message }];
  if (answer.state !== 'answered' || !question) return [];
  return transferPreviewLines(answer.value, question.body, accounts);
}

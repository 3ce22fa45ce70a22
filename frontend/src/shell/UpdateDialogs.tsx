// The dialogs about new versions: the one-time question whether to check at
// start-up, and the news of an available version.
import { useState } from 'react';
import type { UpdateInfo } from '../api/records';
import { sendChange, useChange } from '../common/change';
import { Button } from '../common/widgets/Button';
import { Modal, ModalButtons } from '../common/widgets/Modal';
import { useApi } from './apiContext';
import { useAppPrefs, WEBSITE_HOST } from './appPrefs';

export type { UpdateInfo };

// Must be answered: neither Escape nor the backdrop closes it.
// The answer is stored as it closes; a failure to store it is said in a toast,
// and the question comes back at the next start.
export function UpdateIntroDialog({ onDone }: { onDone: (enabled: boolean) => void }) {
  const client = useApi();
  const change = useChange();
  const [enabled, setEnabled] = useState(true);
  return (
    <Modal dialog="update-intro" title="New: Merivane can tell you when a new version is ready.">
      <p>
        When Merivane starts, it asks {WEBSITE_HOST} for the newest version number. It sends nothing about
        your money.
      </p>
      <label className="check-line">
        <input type="checkbox" checked={enabled} onChange={(e) => setEnabled(e.target.checked)} />
        Check for new versions when Merivane starts
      </label>
      <p className="muted">You can change this at any time in Settings.</p>
      <ModalButtons>
        <Button
          focus
          onClick={() => {
            void change(() => client.setUpdateCheck(enabled));
            onDone(enabled);
          }}
        >
          Continue
        </Button>
      </ModalButtons>
    </Modal>
  );
}

const isWindows = () => typeof navigator !== 'undefined' && /Windows/i.test(navigator.userAgent);

export function UpdateAvailableDialog({ info, onClose }: { info: UpdateInfo; onClose: () => void }) {
  const client = useApi();
  const change = useChange();
  const prefs = useAppPrefs();
  const openWebsite = () => void change(() => client.openWebsite());
  const [installing, setInstalling] = useState(false);
  const highlights = Array.isArray(info.highlights) ? info.highlights : [];

  if (installing) {
    return (
      <Modal dialog="update-download" title="The download has started in your web browser." onClose={onClose}>
        <p>To install it:</p>
        <ol>
          <li>Quit Merivane (button below).</li>
          <li>
            {isWindows()
              ? 'Open the file you downloaded and follow the steps.'
              : 'Open the file you downloaded. Drag Merivane into Applications.'}
          </li>
          <li>Open Merivane again.</li>
        </ol>
        <p>Your data stays where it is when you update.</p>
        <ModalButtons>
          <Button variant="secondary" onClick={onClose}>
            Keep using Merivane
          </Button>
          {/* A quit that fails leaves the page as it was and says why (with
              the back end gone, that it is not answering). */}
          <Button focus onClick={() => void change(() => client.quitApp())}>
            Quit Merivane
          </Button>
        </ModalButtons>
      </Modal>
    );
  }
  return (
    <Modal dialog="update-available" title={`Merivane ${info.version} is available.`} onClose={onClose}>
      {prefs.current_version ? <p>You have version {prefs.current_version}.</p> : null}
      {highlights.length > 0 ? (
        <>
          <p>What is new:</p>
          <ul>
            {highlights.map((h, i) => (
              <li key={i}>{h}</li>
            ))}
          </ul>
        </>
      ) : null}
      <p>
        More about this version on{' '}
        <button type="button" className="link" onClick={openWebsite}>
          {WEBSITE_HOST}
        </button>
      </p>
      <ModalButtons>
        <Button
          variant="ghost"
          onClick={() => {
            onClose();
            void change(() => client.skipUpdateVersion(info.version));
          }}
        >
          Don&apos;t ask again for {info.version}
        </Button>
        <Button variant="secondary" onClick={onClose}>
          Not now
        </Button>
        <Button
          focus
          opens="update-download"
          onClick={async () => {
            // A download the back end cannot open sends the user to the
            // website instead, which says its own failure.
            const opened = await sendChange(() => client.openDownload(info.version), onClose);
            if (opened.ok) setInstalling(true);
            else openWebsite();
          }}
        >
          Download {info.version}
        </Button>
      </ModalButtons>
    </Modal>
  );
}

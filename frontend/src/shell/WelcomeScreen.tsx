// What a new user meets: the Dashboard draws it while there are no accounts
// and no projection is running.
import { useState } from 'react';
import { useChange } from '../common/change';
import { Button } from '../common/widgets/Button';
import { useApi } from './apiContext';
import { UPDATE_CHECK_SENTENCE, useAppPrefs, WEBSITE_HOST } from './appPrefs';
import { useApp } from './store';

export function WelcomeScreen() {
  const client = useApi();
  const { navigateTo } = useApp();
  const change = useChange();
  // The box shows the stored choice, and is ticked while none is stored.
  const stored = useAppPrefs().update_check;
  const [picked, setPicked] = useState<boolean | null>(null);
  const check = picked ?? stored ?? true;
  // What "Add your first account" stores: the box as the user left it; left
  // alone before the stored choice was read, the stored choice read now, so
  // that a stored "no" is kept.
  const choice = async () =>
    picked ?? (stored !== undefined ? stored : (await client.getAppPrefs())?.update_check) ?? true;
  return (
    <section className="welcome">
      <div className="welcome-flower" aria-hidden="true">
        🌸
      </div>
      <h1>Welcome to Merivane</h1>
      <p>
        Merivane forecasts your financial future — not your spending history.
        <br />
        Set up your accounts, income, and bills once, then watch your forecast grow.
      </p>
      <p>The first step is to plant a seed — add your first account.</p>
      <Button
        onClick={() => {
          // A failure to store the choice is said in a toast over the view.
          void change(async () => client.setUpdateCheck(await choice()));
          navigateTo('accounts');
        }}
      >
        Add your first account
      </Button>
      <div className="welcome-update">
        <label className="check-line">
          <input type="checkbox" checked={check} onChange={(e) => setPicked(e.target.checked)} />
          Check for new versions when Merivane starts
        </label>
        <p className="muted">{UPDATE_CHECK_SENTENCE} You can change this at any time in Settings.</p>
        <button type="button" className="link" onClick={() => void change(() => client.openWebsite())}>
          {WEBSITE_HOST}
        </button>
      </div>
    </section>
  );
}

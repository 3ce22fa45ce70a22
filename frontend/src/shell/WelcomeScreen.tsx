// What a new user meets: the Dashboard draws it while there are no accounts
// and no projection is running.
import { useState } from 'react';
import { useChange } from '../common/change';
import { Button } from '../common/widgets/Button';
import { useApi } from './apiContext';
import { UPDATE_CHECK_SENTENCE, WEBSITE_HOST } from './appPrefs';
import { useApp } from './store';

export function WelcomeScreen() {
  const client = useApi();
  const { navigateTo } = useApp();
  const change = useChange();
  const [check, setCheck] = useState(true);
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
          void change(() => client.setUpdateCheck(check));
          navigateTo('accounts');
        }}
      >
        Add your first account
      </Button>
      <div className="welcome-update">
        <label className="check-line">
          <input type="checkbox" checked={check} onChange={(e) => setCheck(e.target.checked)} />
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

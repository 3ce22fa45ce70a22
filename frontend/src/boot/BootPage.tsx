// The first page: the start-up gate's question, then the projection's first
// months. It drives the whole road (page → bridge → dispatcher → database →
// engine → answer) until the real views take over.
import { useEffect, useState } from 'react';
import type { FrontendError } from '../api/errors';
import type { ProjectionAnswer, StartupState } from '../api/types';
import { accountColumns, firstMonths, formatMoney, monthLabel } from './months';

export interface BootClient {
  startupState(): Promise<StartupState>;
  runProjection(req?: Record<string, unknown> | null): Promise<ProjectionAnswer>;
}

export const MONTHS_SHOWN = 12;

type Stage =
  | { kind: 'asking' }
  | { kind: 'blocked' }
  | { kind: 'projecting' }
  | { kind: 'shown'; answer: ProjectionAnswer }
  | { kind: 'failed'; message: string };

export function BootPage({ client }: { client: BootClient }) {
  const [stage, setStage] = useState<Stage>({ kind: 'asking' });

  useEffect(() => {
    let live = true;
    (async () => {
      // A failed question counts as not blocked: the back end still refuses
      // every database command on its own while another copy runs.
      let state: StartupState = { blocked: false };
      try {
        state = await client.startupState();
      } catch {
        /* treated as not blocked */
      }
      if (!live) return;
      if (state?.blocked) {
        setStage({ kind: 'blocked' });
        return;
      }
      setStage({ kind: 'projecting' });
      try {
        const answer = await client.runProjection({});
        if (live) setStage({ kind: 'shown', answer });
      } catch (e) {
        if (live) setStage({ kind: 'failed', message: (e as FrontendError)?.message ?? String(e) });
      }
    })();
    return () => {
      live = false;
    };
  }, [client]);

  return (
    <main className="boot">
      <header className="boot-header">
        <span className="boot-logo">Merivane</span>
        {stage.kind === 'shown' && stage.answer.start_month && stage.answer.end_month ? (
          <span className="boot-sub">
            Forecast from {monthLabel(stage.answer.start_month)} to {monthLabel(stage.answer.end_month)}
          </span>
        ) : null}
      </header>
      <Body stage={stage} />
    </main>
  );
}

function Body({ stage }: { stage: Stage }) {
  switch (stage.kind) {
    case 'asking':
      return null;
    case 'projecting':
      return <div className="spinner" role="progressbar" aria-label="Loading" />;
    case 'blocked':
      return (
        <section className="card" role="alertdialog" aria-labelledby="blocked-title">
          <h2 id="blocked-title">Merivane is already open.</h2>
          <p>
            This usually happens after you install a new version while the old one is still open. Your data is
            safe: nothing was changed.
          </p>
        </section>
      );
    case 'failed':
      return (
        <section className="card">
          <h2>Forecast</h2>
          <p className="error-line" role="alert" data-testid="projection-error">
            {stage.message}
          </p>
        </section>
      );
    case 'shown':
      return <MonthTable answer={stage.answer} />;
  }
}

function MonthTable({ answer }: { answer: ProjectionAnswer }) {
  const rows = firstMonths(answer, MONTHS_SHOWN);
  const accounts = accountColumns(answer);
  if (rows.length === 0) {
    return (
      <section className="card">
        <h2>Forecast</h2>
        <p className="muted">The forecast has no months.</p>
      </section>
    );
  }
  return (
    <section className="card">
      <h2>Forecast, month by month</h2>
      <table className="months" data-testid="projection-months">
        <thead>
          <tr>
            <th scope="col">Month</th>
            <th scope="col" className="text">
              Scenario
            </th>
            {accounts.map((a) => (
              <th scope="col" key={a.id}>
                {a.name}
              </th>
            ))}
            <th scope="col">Income</th>
            <th scope="col">Expenses</th>
            <th scope="col">Net worth</th>
          </tr>
        </thead>
        <tbody>
          {rows.map(({ key, month }) => (
            <tr key={key} data-month={key}>
              <td>{monthLabel(key)}</td>
              <td className="text">{month.active_scenario_name ?? ''}</td>
              {accounts.map((a) => (
                <Amount key={a.id} value={month.account_balances?.[a.id]} />
              ))}
              <Amount value={month.total_income} />
              <Amount value={month.total_expenses} />
              <Amount value={month.net_worth} />
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

function Amount({ value }: { value: number | null | undefined }) {
  const negative = typeof value === 'number' && value < 0;
  return <td className={negative ? 'amount negative' : 'amount'}>{formatMoney(value)}</td>;
}

// The Dashboard's first window of months. A plan of decades answers `project`
// with megabytes, and the first drawing shows a year or two: on a first show
// (no projection held yet) the months it draws are asked for first, and the
// whole projection is started once they are drawn. The Dashboard is the
// first view, so the store asks for that window beside its own lists while
// the page boots, and the months arrive with them.
import { useEffect, useRef, useState } from 'react';
import type { Api } from '../../api/client';
import { firstWindowCall, takeArrivedEarly } from '../../api/early';
import type { ProjectionAnswer } from '../../api/types';
import { afterPaint } from '../../common/afterPaint';
import { addMonths, currentMonth } from '../../common/format';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { readDashboardChartRange } from '../../storage';
import { firstWindowEnd } from './rules';

interface Early {
  client: Api;
  end: string;
  answer: Promise<ProjectionAnswer>;
  value?: ProjectionAnswer;
}
let early: Early | null = null;

// Asks for the window the stored range shows from this month; nothing for All.
export function startFirstWindow(client: Api): void {
  const range = readDashboardChartRange();
  if (range === null) return;
  const end = addMonths(currentMonth(), range);
  const e: Early = { client, end, answer: client.runProjection({ end_month: end }) };
  // A failure is seen, and answered, by the Dashboard that takes it.
  e.answer.then(
    (value) => {
      e.value = value;
    },
    () => undefined,
  );
  early = e;
}

const matches = (e: Early | null, client: Api, end: string): e is Early =>
  e !== null && e.client === client && e.end === end;

// The early window ending at `end` when it has arrived (taken once): the
// store's, else the page's own early call. Else null.
function arrivedFirstWindow(client: Api, end: string): ProjectionAnswer | null {
  if (!matches(early, client, end) || early.value === undefined) {
    return (takeArrivedEarly([firstWindowCall(end)])?.[0] as ProjectionAnswer | undefined) ?? null;
  }
  const value = early.value;
  early = null;
  return value;
}

// The window ending at `end`: the early one when it is that window of this
// client (taken once), else a new one.
function takeFirstWindow(client: Api, end: string): Promise<ProjectionAnswer> {
  const e = early;
  early = null;
  return matches(e, client, end) ? e.answer : client.runProjection({ end_month: end });
}

// The projection the Dashboard draws while shown: the store's, else the first
// window; `projecting` while either is on its way. Starts the store's whole
// projection once per show.
export function useShownProjection(range: number | null): {
  projection: ProjectionAnswer | null;
  projecting: boolean;
} {
  const { state, runProjection } = useApp();
  const client = useApi();
  const [end] = useState(() =>
    state.projection === null
      ? firstWindowEnd(currentMonth(), range, state.settings?.projection_end_year)
      : null,
  );
  const [first, setFirst] = useState(() => (end === null ? null : arrivedFirstWindow(client, end)));
  const [pending, setPending] = useState(() => end !== null && first === null);
  const startWhole = useRef<() => void>(() => undefined);

  useEffect(() => {
    let live = true;
    let started = false;
    const whole = () => {
      if (started) return;
      started = true;
      void runProjection();
    };
    startWhole.current = whole;
    if (end === null) {
      whole();
    } else if (first === null) {
      takeFirstWindow(client, end).then(
        (answer) => {
          if (!live) return whole();
          setFirst(answer);
          setPending(false);
        },
        () => {
          if (live) setPending(false);
          whole();
        },
      );
    }
    return () => {
      live = false;
    };
    // Once per show: the window was chosen when the view was drawn.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The whole projection starts once the frame showing the first window is
  // painted (or when the view ends, if that comes first).
  useEffect(() => {
    if (first === null) return;
    const cancel = afterPaint(() => startWhole.current());
    return () => {
      cancel();
      startWhole.current();
    };
  }, [first]);

  return { projection: state.projection ?? first, projecting: state.projecting || pending };
}

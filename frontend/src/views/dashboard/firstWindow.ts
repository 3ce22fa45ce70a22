// The Dashboard's first window of months. A plan of decades answers `project`
// with megabytes, and the first drawing shows a year or two: on a first show
// (no projection held yet) the months it draws are asked for first, and the
// whole projection is started once they are drawn. The Dashboard is the
// first view, so the page's early calls (api/early.ts) ask for that window
// beside the store's lists, and the months arrive with them.
import { useEffect, useRef, useState } from 'react';
import { firstWindowCall, takeArrivedEarly } from '../../api/early';
import type { ProjectionAnswer } from '../../api/records';
import { afterPaint } from '../../common/afterPaint';
import { forecastEndYear } from '../../common/accounts';
import { currentMonth } from '../../common/format';
import { useApi } from '../../shell/apiContext';
import { useApp } from '../../shell/store';
import { firstWindowEnd } from './rules';

// The early window ending at `end` when it has arrived (taken once), else null.
const arrivedFirstWindow = (end: string) =>
  (takeArrivedEarly([firstWindowCall(end)])?.[0] as ProjectionAnswer | undefined) ?? null;

// The projection the Dashboard draws while shown: the store's, else the first
// window; `projecting` while either is on its way. Starts the store's whole
// projection once per show.
export function useShownProjection(
  range: number | null,
  drawn: boolean,
): {
  projection: ProjectionAnswer | null;
  projecting: boolean;
} {
  const { state, runProjection } = useApp();
  const client = useApi();
  const [end] = useState(() =>
    state.projection === null
      ? firstWindowEnd(
          currentMonth(),
          range,
          forecastEndYear(state.settings?.projection_end_year, new Date().getFullYear()),
        )
      : null,
  );
  const [first, setFirst] = useState(() => (end === null ? null : arrivedFirstWindow(end)));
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
      // Takes the early call still on its way, if any (see the client).
      client.runProjection({ end_month: end }).then(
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
  // painted with all the view draws of it (`drawn`), or when the view ends, if
  // that comes first. Its answer is megabytes to read: asked for sooner, it
  // came in ahead of the rest of the view's first drawing and held it back.
  useEffect(() => {
    if (first === null || !drawn) return;
    return afterPaint(() => startWhole.current());
  }, [first, drawn]);
  useEffect(() => () => startWhole.current(), []);

  return { projection: state.projection ?? first, projecting: state.projecting || pending };
}

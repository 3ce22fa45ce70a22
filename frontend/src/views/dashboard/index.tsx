// Not built yet beyond what a new user meets: the welcome screen while there
// are no accounts, else the view's header.
import { useEffect } from 'react';
import { ViewHeader } from '../../common/widgets/ViewHeader';
import { WelcomeScreen } from '../../shell/WelcomeScreen';
import { useApp } from '../../shell/store';

export default function DashboardView() {
  const { state, runProjection } = useApp();
  useEffect(() => {
    void runProjection();
  }, [runProjection]);
  if (state.accounts.length === 0 && !state.projecting) return <WelcomeScreen />;
  return <ViewHeader title="Dashboard" />;
}

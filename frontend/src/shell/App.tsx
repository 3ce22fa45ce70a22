import { AppProvider } from './store';
import { LeavingPage } from './LeavingPage';
import { MainLayout } from './MainLayout';
import { StartupGate } from './StartupGate';

export function App() {
  return (
    <StartupGate>
      <AppProvider>
        <MainLayout />
        <LeavingPage />
      </AppProvider>
    </StartupGate>
  );
}

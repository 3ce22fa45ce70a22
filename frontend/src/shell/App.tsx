import { AppProvider } from './store';
import { MainLayout } from './MainLayout';
import { StartupGate } from './StartupGate';

export function App() {
  return (
    <StartupGate>
      <AppProvider>
        <MainLayout />
      </AppProvider>
    </StartupGate>
  );
}

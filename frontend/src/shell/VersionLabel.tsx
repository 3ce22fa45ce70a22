import { useApp } from './store';
import { useAppPrefs, versionText } from './appPrefs';

export function VersionLabel() {
  const prefs = useAppPrefs();
  const { navigateTo } = useApp();
  if (!prefs.current_version) return null;
  return (
    <button
      type="button"
      className="version-label"
      title="Version and new versions (Settings)"
      onClick={() => navigateTo('settings', { section: 'versions' })}
    >
      {versionText(prefs.current_version)}
    </button>
  );
}

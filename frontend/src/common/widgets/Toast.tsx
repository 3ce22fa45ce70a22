export function Toast({ message, kind }: { message: string; kind: 'success' | 'error' }) {
  return (
    <div className={`toast toast-${kind}`} role={kind === 'error' ? 'alert' : 'status'}>
      <span aria-hidden="true">{kind === 'success' ? '✓' : '✕'}</span> {message}
    </div>
  );
}

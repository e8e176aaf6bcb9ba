// Waiting for the browser's Google sign-in to come back.
export interface GoogleStateProps {
  attempts: number;
  error: string | null;
  onCancel: () => void;
}

export function GoogleState({ attempts, error, onCancel }: GoogleStateProps) {
  return (
    <section className="signin-google" data-attempt={attempts}>
      <button type="button" className="link" onClick={onCancel}>
        Back
      </button>
      <h1>Waiting for Google…</h1>
      <p>Finish signing in with Google in the browser window, then this app will open your workspace.</p>
      {error ? (
        <p role="alert" className="error">
          {error}
        </p>
      ) : null}
      <button type="button" className="secondary" onClick={onCancel}>
        Cancel and go back
      </button>
    </section>
  );
}

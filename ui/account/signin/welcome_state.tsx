// The first screen: Google, e-mail sign-in or a new account; a failed restore offers a retry.
export interface WelcomeStateProps {
  busy: boolean;
  error: string | null;
  restoreFailed: boolean;
  onGoogle: () => void;
  onEmail: () => void;
  onSignUp: () => void;
  onRetryRestore: () => void;
}

export function WelcomeState({
  busy,
  error,
  restoreFailed,
  onGoogle,
  onEmail,
  onSignUp,
  onRetryRestore,
}: WelcomeStateProps) {
  return (
    <section className="signin-welcome">
      <h1>Listening when you are.</h1>
      <p>HalcyraAI stays quiet until a question lands. Sign in to start whispering.</p>
      <button type="button" className="primary" onClick={onGoogle} disabled={busy}>
        Continue with Google
      </button>
      <button type="button" className="secondary" onClick={onEmail}>
        Sign in with email
      </button>
      <button type="button" className="secondary" onClick={onSignUp}>
        Create an account
      </button>
      {error ? (
        <div role="alert" className="error">
          <p>{error}</p>
          {restoreFailed ? (
            <button type="button" className="link" onClick={onRetryRestore}>
              Retry saved sign-in
            </button>
          ) : null}
        </div>
      ) : null}
    </section>
  );
}

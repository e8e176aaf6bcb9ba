// The sign-in view: restores a saved session, else offers Google and e-mail sign-in.
import { useCallback, useEffect, useRef, useState, type FormEvent, type MouseEvent } from "react";
import { isDesktop } from "../core/bridge";
import {
  beginWindowDrag,
  closeApp,
  isDragExempt,
  requestWindowSize,
  showAndPin,
} from "../core/window_control";
import { backendConfig } from "./backend_contract";
import { restoreSession } from "./auth_session";
import {
  completeBrowserCallback,
  credentialsError,
  emailSignIn,
  emailSignUp,
  googleFailureText,
  startBrowserGoogleSignIn,
  startGoogleSignIn,
  type GoogleAttempt,
} from "./sign_in_flows";

export type SignInState = "welcome" | "google" | "signin" | "signup" | "success";

const signInHeight = 610;
const dragExempt = 'button, input, a, label, [role="button"]';

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== "" ? error.message : fallback;
}

export function SignInView({ onSignedIn }: { onSignedIn: () => void }) {
  const [state, setState] = useState<SignInState>("welcome");
  const [restoring, setRestoring] = useState(true);
  const [restoreFailed, setRestoreFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [attempts, setAttempts] = useState(0);
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const attempt = useRef<GoogleAttempt | null>(null);
  const left = useRef(false);
  const signedIn = useRef(onSignedIn);
  useEffect(() => {
    signedIn.current = onSignedIn;
  }, [onSignedIn]);

  // Runs while the restoring text shows; the caller sets it.
  const openingSequence = useCallback(async () => {
    try {
      if (await completeBrowserCallback()) {
        if (!left.current) signedIn.current();
        return;
      }
    } catch {
      // A failed browser callback falls through to the saved session.
    }
    try {
      const session = await restoreSession();
      if (left.current) return;
      if (session) {
        signedIn.current();
        return;
      }
    } catch (failure) {
      if (left.current) return;
      setError(messageOf(failure, "Could not restore your saved login."));
      setRestoreFailed(true);
      setState("welcome");
    }
    if (!left.current) setRestoring(false);
  }, []);

  useEffect(() => {
    left.current = false;
    requestWindowSize(signInHeight);
    void showAndPin();
    void openingSequence();
    return () => {
      left.current = true;
      attempt.current?.cancel();
      attempt.current = null;
    };
  }, [openingSequence]);

  const retrySavedSignIn = () => {
    setError(null);
    setRestoreFailed(false);
    setRestoring(true);
    void openingSequence();
  };

  const go = (next: SignInState) => {
    setError(null);
    setRestoreFailed(false);
    setState(next);
  };

  const startGoogle = () => {
    setError(null);
    setRestoreFailed(false);
    setBusy(true);
    setAttempts((count) => count + 1);
    setState("google");
    if (!isDesktop()) {
      startBrowserGoogleSignIn().catch((failure: unknown) => {
        setBusy(false);
        setError(messageOf(failure, "Google sign-in was cancelled or denied."));
        setState("welcome");
      });
      return;
    }
    const current = startGoogleSignIn(() => {
      if (!left.current && attempt.current === current) signedIn.current();
    });
    attempt.current = current;
    current.done.then(
      () => {
        if (attempt.current === current) attempt.current = null;
      },
      (failure: unknown) => {
        if (attempt.current !== current || left.current) return;
        attempt.current = null;
        setBusy(false);
        const text = googleFailureText(failure);
        if (text !== null) {
          setError(text);
          setState("welcome");
        }
      },
    );
  };

  const cancelGoogle = () => {
    attempt.current?.cancel();
    setBusy(false);
    setError(null);
    setState("welcome");
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const invalid = credentialsError(email, password);
    if (invalid) {
      setError(invalid);
      return;
    }
    setBusy(true);
    setError(null);
    const signingUp = state === "signup";
    try {
      if (signingUp) {
        await emailSignUp(email, password);
        if (!left.current) setState("success");
      } else {
        await emailSignIn(email, password);
        if (!left.current) signedIn.current();
      }
    } catch (failure) {
      if (!left.current) {
        setError(
          messageOf(
            failure,
            signingUp ? "Could not create account." : "That email or password is not correct.",
          ),
        );
      }
    } finally {
      if (!left.current) setBusy(false);
    }
  };

  const onBackgroundPress = (event: MouseEvent) => {
    if (event.button !== 0 || isDragExempt(event.target, dragExempt)) return;
    beginWindowDrag();
  };

  return (
    <main className="signin" onMouseDown={onBackgroundPress} data-state={restoring ? "restoring" : state}>
      <header className="signin-brand">
        <img src="/brand-mark.svg" alt="" />
        <span>HalcyraAI</span>
        <button type="button" className="close" aria-label="Close" onClick={closeApp}>
          ×
        </button>
      </header>

      {restoring ? (
        <p role="status">Restoring your secure sign-in…</p>
      ) : state === "welcome" ? (
        <section className="signin-welcome">
          <h1>Listening when you are.</h1>
          <p>HalcyraAI stays quiet until a question lands. Sign in to start whispering.</p>
          <button type="button" className="primary" onClick={startGoogle} disabled={busy}>
            Continue with Google
          </button>
          <button type="button" className="secondary" onClick={() => go("signin")}>
            Sign in with email
          </button>
          <button type="button" className="secondary" onClick={() => go("signup")}>
            Create an account
          </button>
          {error ? (
            <div role="alert" className="error">
              <p>{error}</p>
              {restoreFailed ? (
                <button type="button" className="link" onClick={retrySavedSignIn}>
                  Retry saved sign-in
                </button>
              ) : null}
            </div>
          ) : null}
        </section>
      ) : state === "google" ? (
        <section className="signin-google" data-attempt={attempts}>
          <button type="button" className="link" onClick={cancelGoogle}>
            Back
          </button>
          <h1>Waiting for Google…</h1>
          <p>Finish signing in with Google in the browser window, then this app will open your workspace.</p>
          {error ? (
            <p role="alert" className="error">
              {error}
            </p>
          ) : null}
          <button type="button" className="secondary" onClick={cancelGoogle}>
            Cancel and go back
          </button>
        </section>
      ) : state === "success" ? (
        <section className="signin-success">
          <h1>Check your email</h1>
          <p>We sent a confirmation link to your email. Please confirm your email and then try logging in.</p>
          <button type="button" className="primary" onClick={() => go("signin")}>
            Go to Sign in
          </button>
        </section>
      ) : (
        <section className="signin-form">
          <button type="button" className="link" onClick={() => go("welcome")}>
            Back
          </button>
          <h1>{state === "signup" ? "Create your account" : "Sign in"}</h1>
          <p>A quiet workspace, ready when the interview starts.</p>
          <button type="button" className="secondary" onClick={startGoogle} disabled={busy}>
            Continue with Google
          </button>
          <div className="divider">or email</div>
          <form onSubmit={submit} noValidate>
            {state === "signup" ? (
              <label>
                Name
                <input
                  type="text"
                  placeholder="Alex"
                  value={name}
                  onChange={(e) => setName(e.target.value)}
                />
              </label>
            ) : null}
            <label>
              Email
              <input
                type="email"
                autoComplete="email"
                placeholder="alex@example.com"
                value={email}
                onChange={(e) => setEmail(e.target.value)}
              />
            </label>
            <label>
              Password
              <input
                type={showPassword ? "text" : "password"}
                autoComplete={state === "signup" ? "new-password" : "current-password"}
                placeholder="At least 6 characters"
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
            </label>
            <label className="inline">
              <input
                type="checkbox"
                checked={showPassword}
                onChange={(e) => setShowPassword(e.target.checked)}
              />
              Show password
            </label>
            {error ? (
              <p role="alert" className="error">
                {error}
              </p>
            ) : null}
            <button type="submit" className="primary" disabled={busy}>
              {busy ? "Working…" : state === "signup" ? "Create account" : "Sign in"}
            </button>
          </form>
          <button type="button" className="link" onClick={() => go(state === "signup" ? "signin" : "signup")}>
            {state === "signup" ? "Already have an account? Sign in" : "Need an account? Create one"}
          </button>
        </section>
      )}

      <footer className="signin-footer">{backendConfig.supportEmail}</footer>
    </main>
  );
}

// The sign-in view: restores a saved session, else offers Google and e-mail sign-in. This file
// holds the flow; each state draws itself (signin/).
import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { isDesktop } from "../core/platform/bridge";
import {
  beginWindowDrag,
  closeApp,
  isDragExempt,
  requestWindowSize,
  showAndPin,
} from "../core/window_control";
import { backendConfig } from "./backend/backend_contract";
import { restoreSession } from "./backend/auth_session";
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
import { EmailFormState } from "./signin/email_form_state";
import { GoogleState } from "./signin/google_state";
import { RestoringState } from "./signin/restoring_state";
import { SuccessState } from "./signin/success_state";
import { WelcomeState } from "./signin/welcome_state";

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

  const submit = async (email: string, password: string) => {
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
        <RestoringState />
      ) : state === "welcome" ? (
        <WelcomeState
          busy={busy}
          error={error}
          restoreFailed={restoreFailed}
          onGoogle={startGoogle}
          onEmail={() => go("signin")}
          onSignUp={() => go("signup")}
          onRetryRestore={retrySavedSignIn}
        />
      ) : state === "google" ? (
        <GoogleState attempts={attempts} error={error} onCancel={cancelGoogle} />
      ) : state === "success" ? (
        <SuccessState onSignIn={() => go("signin")} />
      ) : (
        <EmailFormState
          signingUp={state === "signup"}
          busy={busy}
          error={error}
          onBack={() => go("welcome")}
          onGoogle={startGoogle}
          onSwitch={() => go(state === "signup" ? "signin" : "signup")}
          onSubmit={(email, password) => void submit(email, password)}
        />
      )}

      <footer className="signin-footer">{backendConfig.supportEmail}</footer>
    </main>
  );
}

// E-mail sign-in and sign-up: one form, with a name field when creating an account.
import { useState, type FormEvent } from "react";

export interface EmailFormStateProps {
  signingUp: boolean;
  busy: boolean;
  error: string | null;
  onBack: () => void;
  onGoogle: () => void;
  onSwitch: () => void;
  onSubmit: (email: string, password: string) => void;
}

export function EmailFormState({
  signingUp,
  busy,
  error,
  onBack,
  onGoogle,
  onSwitch,
  onSubmit,
}: EmailFormStateProps) {
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit(email, password);
  };
  return (
    <section className="signin-form">
      <button type="button" className="link" onClick={onBack}>
        Back
      </button>
      <h1>{signingUp ? "Create your account" : "Sign in"}</h1>
      <p>A quiet workspace, ready when the interview starts.</p>
      <button type="button" className="secondary" onClick={onGoogle} disabled={busy}>
        Continue with Google
      </button>
      <div className="divider">or email</div>
      <form onSubmit={submit} noValidate>
        {signingUp ? (
          <label>
            Name
            <input type="text" placeholder="Alex" value={name} onChange={(e) => setName(e.target.value)} />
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
            autoComplete={signingUp ? "new-password" : "current-password"}
            placeholder="At least 6 characters"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </label>
        <label className="inline">
          <input type="checkbox" checked={showPassword} onChange={(e) => setShowPassword(e.target.checked)} />
          Show password
        </label>
        {error ? (
          <p role="alert" className="error">
            {error}
          </p>
        ) : null}
        <button type="submit" className="primary" disabled={busy}>
          {busy ? "Working…" : signingUp ? "Create account" : "Sign in"}
        </button>
      </form>
      <button type="button" className="link" onClick={onSwitch}>
        {signingUp ? "Already have an account? Sign in" : "Need an account? Create one"}
      </button>
    </section>
  );
}

// After sign-up: the confirmation mail is on its way.
export function SuccessState({ onSignIn }: { onSignIn: () => void }) {
  return (
    <section className="signin-success">
      <h1>Check your email</h1>
      <p>We sent a confirmation link to your email. Please confirm your email and then try logging in.</p>
      <button type="button" className="primary" onClick={onSignIn}>
        Go to Sign in
      </button>
    </section>
  );
}

// While the saved session is checked.
export function RestoringState() {
  return <p role="status">Restoring your secure sign-in…</p>;
}

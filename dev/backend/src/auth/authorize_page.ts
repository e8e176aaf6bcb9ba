// The page that stands in for the identity provider's consent screen: the
// user picks or types an e-mail address and continues, or cancels.
import { escapeHtml, page } from "../http/html.ts";

export function authorizePage(consent_action: string, known_accounts: string[]): string {
  const accounts = known_accounts.length
    ? `<p>Choose an account</p><div class="accounts">${known_accounts
        .map(
          (email) =>
            `<button type="submit" formnovalidate name="email" value="${escapeHtml(email)}" data-account="${escapeHtml(email)}">${escapeHtml(email)}</button>`,
        )
        .join("")}</div><p>or use another account</p>`
    : "";
  return page(
    "Sign in with Google",
    `<h1>Sign in with Google</h1>
<p class="note">Local stand-in for the identity provider. No password is asked: the address you give is treated as verified.</p>
<form method="post" action="${escapeHtml(consent_action)}">
<input type="hidden" name="decision" value="allow">
${accounts}
<label for="email">Email</label><input id="email" name="email" type="email" required autocomplete="email" placeholder="alex@example.com">
<label for="name">Name</label><input id="name" name="name" type="text" placeholder="Alex">
<button id="continue" type="submit">Continue</button>
</form>
<form method="post" action="${escapeHtml(consent_action)}"><input type="hidden" name="decision" value="deny"><button id="cancel" type="submit">Cancel</button></form>`,
  );
}

export function messagePage(title: string, message: string): string {
  return page(title, `<h1>${escapeHtml(title)}</h1><p>${escapeHtml(message)}</p>`);
}

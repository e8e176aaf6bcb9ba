// The overlay never navigates away from the app, so in desktop mode a link to a mail address or
// a web page opens through the shell's opener (the mail program, the browser) instead; in
// browser preview mode the link does what links do.
import type { MouseEvent } from "react";
import { isDesktop, strictCall } from "./platform/bridge";

export function openExternal(url: string): void {
  strictCall("open_external_url", { url }).catch((error: unknown) =>
    console.warn("[native] open_external_url failed:", error),
  );
}

export function onExternalLinkClick(event: MouseEvent<HTMLAnchorElement>): void {
  if (!isDesktop()) return;
  event.preventDefault();
  openExternal(event.currentTarget.href);
}

// Custom events through which UI parts talk to each other on the page's window.

export const uiEvents = {
  workspaceAction: "halcyra:workspace-action",
  settingsHelp: "halcyra:settings-help",
  overlayResize: "halcyra:overlay-resize",
  languageChanged: "halcyra:language-changed",
  speechTokenNeeded: "halcyra:speech-token-needed",
  context: "halcyra:context",
  personalize: "halcyra:personalize",
  logout: "halcyra:logout",
} as const;

export type UiEventName = (typeof uiEvents)[keyof typeof uiEvents];

export type WorkspaceAction = "start" | "stop" | "reset" | "close" | "signout" | "clear-captions";

export function dispatchUiEvent(name: UiEventName, detail?: unknown): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

export function listenUiEvent(name: UiEventName, handler: (detail: unknown) => void): () => void {
  const listener = (event: Event) => handler((event as CustomEvent).detail);
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

export function dispatchWorkspaceAction(action: WorkspaceAction): void {
  dispatchUiEvent(uiEvents.workspaceAction, action);
}

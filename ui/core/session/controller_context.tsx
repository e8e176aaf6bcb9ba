// The one session controller of the running app, for the views that call it. The app's root
// provides it; a view rendered without it fails at once instead of doing nothing.
import { createContext, useContext, type ReactNode } from "react";
import type { SessionController } from "./controller";

const ControllerContext = createContext<SessionController | null>(null);

export function SessionControllerProvider({
  controller,
  children,
}: {
  controller: SessionController;
  children: ReactNode;
}) {
  return <ControllerContext.Provider value={controller}>{children}</ControllerContext.Provider>;
}

export function useSessionController(): SessionController {
  const controller = useContext(ControllerContext);
  if (!controller) throw new Error("No session controller: render the view inside the app's root");
  return controller;
}

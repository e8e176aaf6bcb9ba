import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../assets/styles.css";
import { RootView } from "./root_view";

const mount = document.getElementById("root");
if (!mount) throw new Error("The page has no element with id root");
createRoot(mount).render(
  <StrictMode>
    <RootView />
  </StrictMode>,
);

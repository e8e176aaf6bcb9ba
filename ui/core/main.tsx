import { createRoot } from "react-dom/client";
import "../assets/styles.css";
import { restoreSecureSession } from "../account/token_store";
import { applyTheme, readAppearance } from "./preferences";
import { RootView } from "./root_view";
import { installLiveTranscriptionLink } from "./session/live_wiring";
import { installTestHooks } from "./test_hooks";

document.title = "HalcyraAI";
applyTheme(readAppearance());
// In desktop mode tokens must not stay in page storage: move them to memory and the secure store.
void restoreSecureSession();
installLiveTranscriptionLink();
installTestHooks();

const mount = document.getElementById("root");
if (!mount) throw new Error("The page has no element with id root");
createRoot(mount).render(<RootView />);

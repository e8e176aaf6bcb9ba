import { createRoot } from "react-dom/client";
import "../../assets/styles.css";
import { restoreSecureSession } from "../../account/backend/token_store";
import { applyTheme, readAppearance } from "../preferences";
import { cueLimits } from "../../cue/stream/stall_watch";
import { installCueTestHooks } from "../../cue/testing/test_hooks";
import { composeApp } from "./compose";
import { RootView } from "./root_view";
import { installTestHooks } from "../test_hooks";

document.title = "HalcyraAI";
applyTheme(readAppearance());
// In desktop mode tokens must not stay in page storage: move them to memory and the secure store.
void restoreSecureSession();
const app = composeApp({ cueLimits, now: () => Date.now() });
installTestHooks();
installCueTestHooks(app);

const mount = document.getElementById("root");
if (!mount) throw new Error("The page has no element with id root");
createRoot(mount).render(<RootView app={app} />);

// The short tutorial video. The page may not load remote media, so where the inline player
// cannot load it the video opens in the browser instead, and the guide says so.
import { useState } from "react";
import { isDesktop, strictCall } from "../platform/bridge";
import { tutorialVideoUrl } from "./guide_steps";

function openInBrowser(url: string): void {
  if (isDesktop()) {
    strictCall("open_external_url", { url }).catch((error: unknown) =>
      console.warn("Could not open the video", error),
    );
  } else {
    window.open(url, "_blank", "noopener");
  }
}

export function TutorialVideo() {
  const url = tutorialVideoUrl(import.meta.env.VITE_HALCYRA_TUTORIAL_VIDEO_URL);
  const [state, setState] = useState<"probing" | "ready" | "blocked">("probing");
  const [playing, setPlaying] = useState(false);
  return (
    <div className="tutorial-video">
      {playing ? (
        <video src={url} controls muted autoPlay playsInline />
      ) : (
        <video
          src={url}
          preload="metadata"
          hidden
          onLoadedMetadata={() => setState("ready")}
          onError={() => setState("blocked")}
        />
      )}
      {state === "ready" && !playing ? (
        <button type="button" onClick={() => setPlaying(true)}>
          ▶ Watch the 45-second video
        </button>
      ) : null}
      {state === "blocked" ? (
        <p className="muted">
          This window does not play videos from the web.{" "}
          <button type="button" onClick={() => openInBrowser(url)}>
            Watch the 45-second video in your browser
          </button>
        </p>
      ) : null}
    </div>
  );
}

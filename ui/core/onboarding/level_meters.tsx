// The guide's Mic and Speakers meters. Outside a session the audio service captures only while
// asked to, so while the meters are shown the guide keeps a level watch going: the service
// captures both channels for their levels alone (nothing kept, nothing sent).
import { useEffect } from "react";
import { isDesktop } from "../platform/bridge";
import { LevelMeters as Meters } from "../audio_service/level_meters";
import { watchLevels } from "../audio_service/service_http";

export const watchSeconds = 10;
export const renewWatchMs = 8000;

function useLevelWatch(): void {
  useEffect(() => {
    if (!isDesktop()) return;
    void watchLevels(watchSeconds);
    const timer = setInterval(() => void watchLevels(watchSeconds), renewWatchMs);
    return () => clearInterval(timer);
  }, []);
}

export function LevelMeters() {
  useLevelWatch();
  if (!isDesktop()) return <p className="muted">The level meters work in the desktop app.</p>;
  return (
    <div className="guide-meters" data-testid="guide-meters">
      <Meters active />
    </div>
  );
}

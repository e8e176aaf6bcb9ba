// The guide's Mic and Speakers bars, read from the audio service while the step is shown.
import { useEffect, useState } from "react";
import { isDesktop, tolerantCall } from "../bridge";

interface Levels {
  mic: number;
  sys: number;
}

export const levelPollMs = 250;

export function LevelMeters() {
  const [levels, setLevels] = useState<Levels | null>(null);
  useEffect(() => {
    if (!isDesktop()) return;
    let stopped = false;
    const poll = async () => {
      const info = await tolerantCall("audio_service_info");
      if (stopped || !info?.http_port || !info.token) return;
      try {
        const response = await fetch(
          `http://127.0.0.1:${info.http_port}/levels?token=${encodeURIComponent(info.token)}`,
        );
        const body = (await response.json()) as Partial<Levels>;
        if (!stopped) setLevels({ mic: Number(body.mic) || 0, sys: Number(body.sys) || 0 });
      } catch {
        // The system check below says why the engine cannot be reached.
      }
    };
    void poll();
    const timer = setInterval(() => void poll(), levelPollMs);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, []);
  if (!isDesktop()) return <p className="muted">The level meters work in the desktop app.</p>;
  return (
    <div className="level-meters">
      {(["mic", "sys"] as const).map((channel) => (
        <label key={channel} className="level">
          <span>{channel === "mic" ? "Mic" : "Speakers"}</span>
          <meter min={0} max={1} value={levels?.[channel] ?? 0} />
        </label>
      ))}
    </div>
  );
}

// The "Mic" and "Speakers" meters: five bars each, fed while the session is live.
import { useEffect, useState } from "react";
import "./level_meters.css";
import { idleReading, meterAccessibleLabel, meterLabels, runMeter, type MeterKind } from "./level_meter";

export function LevelMeter({ kind, active }: { kind: MeterKind; active: boolean }) {
  const [reading, setReading] = useState(() => idleReading(kind));
  useEffect(() => {
    if (!active) return;
    const stop = runMeter(kind, setReading);
    return () => {
      stop();
      setReading(idleReading(kind));
    };
  }, [kind, active]);
  return (
    <span
      className="level-meter"
      role="meter"
      aria-label={meterAccessibleLabel(kind, reading)}
      aria-valuemin={0}
      aria-valuemax={5}
      aria-valuenow={reading.bars}
      data-state={reading.state}
      data-kind={kind}
    >
      <span className="level-meter-label narrow-hidden" aria-hidden="true">
        {meterLabels[kind]}
      </span>
      <span className="level-meter-bars" aria-hidden="true">
        {[1, 2, 3, 4, 5].map((bar) => (
          <span key={bar} className={bar <= reading.bars ? "lit" : ""} />
        ))}
      </span>
    </span>
  );
}

export function LevelMeters({ active }: { active: boolean }) {
  return (
    <span className="level-meters">
      <LevelMeter kind="local" active={active} />
      <LevelMeter kind="remote" active={active} />
    </span>
  );
}

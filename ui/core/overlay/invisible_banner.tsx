// Says plainly when invisible mode is asked for but not in force.
import { useEffect, useState } from "react";
import { useStore } from "../store";
import { captureWarningBanner, currentCaptureStatus, subscribeCaptureStatus } from "./capture_status";

export function InvisibleBanner() {
  const [record, setRecord] = useState(currentCaptureStatus);
  const invisible = useStore((s) => s.invisible);
  const setDiagnosticsOpen = useStore((s) => s.setDiagnosticsOpen);
  useEffect(() => subscribeCaptureStatus(setRecord), []);
  const text = invisible ? captureWarningBanner(record) : null;
  if (!text) return null;
  return (
    <div className="invisible-banner" role="alert">
      <span>{text}</span>
      {record?.warning ? <span className="invisible-banner-detail">{record.warning}</span> : null}
      <button type="button" onClick={() => setDiagnosticsOpen(true)}>
        How to fix
      </button>
    </div>
  );
}

// Says plainly when invisible mode is asked for but not in force. It sits in the bar above the
// reading panel, so it shows in every stage, the collapsed pill too.
import { useEffect, useState } from "react";
import { useStore } from "../store";
import {
  captureWarningBanner,
  currentCaptureStatus,
  invisibleTruth,
  subscribeCaptureStatus,
  type CaptureStatus,
  type InvisibleTruth,
} from "./capture_status";

export function useCaptureRecord(): CaptureStatus | null {
  const [record, setRecord] = useState(currentCaptureStatus);
  useEffect(() => subscribeCaptureStatus(setRecord), []);
  return record;
}

export function useInvisibleTruth(): InvisibleTruth {
  const record = useCaptureRecord();
  const invisible = useStore((s) => s.invisible);
  return invisibleTruth(record, invisible);
}

export function InvisibleBanner() {
  const record = useCaptureRecord();
  const invisible = useStore((s) => s.invisible);
  const setDiagnosticsOpen = useStore((s) => s.setDiagnosticsOpen);
  const text = invisible ? captureWarningBanner(record) : null;
  if (!text) return null;
  return (
    <div className="invisible-banner" role="alert" data-overlay-chrome="">
      <span className="invisible-banner-text">{text}</span>
      {record?.warning ? <span className="invisible-banner-detail">{record.warning}</span> : null}
      <button type="button" onClick={() => setDiagnosticsOpen(true)}>
        How to fix
      </button>
    </div>
  );
}

// The reading panel's frame: its size comes from the overlay's fit, its column is what the fit
// measures, and the grip sits in its corner. The session's views fill the column.
import type { ReactNode } from "react";
import { ResizeGrip } from "./resize_grip_view";
import type { OverlayWindow } from "./use_overlay_window";

export function OverlayPanel({ overlay, children }: { overlay: OverlayWindow; children: ReactNode }) {
  return (
    <section
      className="reading-panel"
      data-stage={overlay.stage}
      hidden={!overlay.panelShown}
      style={{ height: overlay.size.panel, maxHeight: overlay.size.maxPanel }}
    >
      <div className="panel-column" data-panel-column="">
        {children}
      </div>
      <ResizeGrip onHold={overlay.holdGrip} />
    </section>
  );
}

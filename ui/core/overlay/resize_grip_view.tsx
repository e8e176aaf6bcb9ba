// The corner grip: dragging it sets the window width and the reading panel's height limit.
import { useRef } from "react";
import { dispatchUiEvent, uiEvents } from "../window_events";
import { gripResize, type GripStart } from "./resize_grip";

export function ResizeGrip() {
  const start = useRef<GripStart | null>(null);
  const send = (x: number, y: number) => {
    if (!start.current) return;
    const detail = gripResize(start.current, x, y);
    if (detail) dispatchUiEvent(uiEvents.overlayResize, detail);
  };
  return (
    <div
      className="resize-grip"
      role="button"
      aria-label="Resize window"
      title="Drag to adjust width and maximum reading height"
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        start.current = {
          x: event.screenX,
          y: event.screenY,
          width: window.innerWidth,
          height: window.innerHeight,
        };
        event.currentTarget.setPointerCapture?.(event.pointerId);
      }}
      onPointerMove={(event) => send(event.screenX, event.screenY)}
      onPointerUp={(event) => {
        send(event.screenX, event.screenY);
        start.current = null;
      }}
    />
  );
}

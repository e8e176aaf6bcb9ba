// The corner grip: dragging it sets the window width and the reading panel's height limit.
import { useRef, type PointerEvent } from "react";
import { dispatchUiEvent, uiEvents } from "../window_events";
import { gripResize, type GripStart } from "./resize_grip";

export function ResizeGrip({ onHold }: { onHold?: (held: boolean) => void }) {
  const start = useRef<GripStart | null>(null);
  const send = (x: number, y: number) => {
    if (!start.current) return;
    const detail = gripResize(start.current, x, y);
    if (detail) dispatchUiEvent(uiEvents.overlayResize, detail);
  };
  const end = () => {
    if (!start.current) return;
    start.current = null;
    onHold?.(false);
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
        onHold?.(true);
      }}
      onPointerMove={(event: PointerEvent) => {
        // A release outside the window can miss the page; a move without the button ends the drag
        // instead of resizing on hover.
        if ((event.buttons & 1) === 0) return end();
        send(event.screenX, event.screenY);
      }}
      onPointerUp={(event) => {
        send(event.screenX, event.screenY);
        end();
      }}
      onPointerCancel={end}
      onLostPointerCapture={end}
    />
  );
}

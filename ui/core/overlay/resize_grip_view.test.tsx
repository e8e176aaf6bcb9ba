import { fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { uiEvents } from "../window_events";
import { ResizeGrip } from "./resize_grip_view";

// jsdom has no PointerEvent; a mouse event with the pointer fields is what React reads.
function pointer(type: string, init: { screenX: number; screenY: number; buttons: number; button?: number }) {
  const event = new MouseEvent(type, { bubbles: true, ...init });
  Object.defineProperty(event, "pointerId", { value: 1 });
  return event;
}

describe("the resize grip view", () => {
  const sizes: unknown[] = [];
  const listen = (event: Event) => sizes.push((event as CustomEvent).detail);
  afterEach(() => {
    window.removeEventListener(uiEvents.overlayResize, listen);
    sizes.length = 0;
  });

  it("drags while the button is held, and a release it never saw ends the drag at the next move", () => {
    window.addEventListener(uiEvents.overlayResize, listen);
    const onHold = vi.fn();
    const { getByRole } = render(<ResizeGrip onHold={onHold} />);
    const grip = getByRole("button", { name: "Resize window" });
    fireEvent(grip, pointer("pointerdown", { screenX: 1000, screenY: 500, buttons: 1, button: 0 }));
    fireEvent(grip, pointer("pointermove", { screenX: 1100, screenY: 500, buttons: 1 }));
    expect(sizes).toEqual([{ width: window.innerWidth + 100 }]);
    expect(onHold.mock.calls).toEqual([[true]]);
    // The button came up outside the window; the pointer comes back over the grip.
    fireEvent(grip, pointer("pointermove", { screenX: 1050, screenY: 700, buttons: 0 }));
    fireEvent(grip, pointer("pointermove", { screenX: 1200, screenY: 700, buttons: 1 }));
    expect(sizes).toHaveLength(1);
    expect(onHold.mock.calls).toEqual([[true], [false]]);
  });
});

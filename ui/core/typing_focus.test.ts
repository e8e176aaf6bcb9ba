import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "./testing/fake_bridge";
import { installTypingFocus } from "./typing_focus";

let bridge: FakeBridge;
let remove: () => void;

const sent = () => bridge.callsOf("set_typing_focus").map((args) => args?.enabled);
const settle = () => vi.waitFor(() => Promise.resolve());

beforeEach(() => {
  document.body.innerHTML = `
    <input id="composer" type="text" />
    <input id="secret" type="hidden" />
    <button id="send">Send</button>`;
  bridge = installFakeBridge();
  remove = installTypingFocus();
});

afterEach(() => {
  remove();
  removeFakeBridge();
  document.body.innerHTML = "";
});

function press(id: string) {
  document.getElementById(id)!.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
}

describe("typing focus", () => {
  it("clicking into a text field makes the window focusable and focuses the field", async () => {
    press("composer");
    await vi.waitFor(() => expect(sent()).toEqual([true]));
    await vi.waitFor(() => expect(document.activeElement?.id).toBe("composer"));
  });

  it("clicking the meeting window makes it unfocusable again", async () => {
    press("composer");
    await vi.waitFor(() => expect(sent()).toEqual([true]));
    window.dispatchEvent(new Event("blur"));
    await vi.waitFor(() => expect(sent()).toEqual([true, false]));
  });

  it("a press on a button asks for nothing", async () => {
    press("send");
    await settle();
    expect(sent()).toEqual([]);
  });

  it("sends no repeat of the value already set", async () => {
    press("composer");
    await vi.waitFor(() => expect(sent()).toEqual([true]));
    document.getElementById("composer")!.dispatchEvent(new FocusEvent("focusin", { bubbles: true }));
    document.body.appendChild(document.createElement("div"));
    await settle();
    expect(sent()).toEqual([true]);
  });

  it("a failure writes a warning and later requests still run", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    bridge.handlers.set_typing_focus = () => {
      throw new Error("no window");
    };
    press("composer");
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith("Could not enable text entry", expect.anything()),
    );
    bridge.handlers.set_typing_focus = () => null;
    press("composer");
    await vi.waitFor(() => expect(sent()).toEqual([true, true]));
  });

  it("removing the tracking disables focus it had enabled", async () => {
    press("composer");
    await vi.waitFor(() => expect(sent()).toEqual([true]));
    remove();
    remove = () => {};
    await vi.waitFor(() => expect(sent()).toEqual([true, false]));
  });
});

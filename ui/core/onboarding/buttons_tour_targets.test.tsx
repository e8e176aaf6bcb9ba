// Every step of the buttons tour points at an element the overlay really shows; a step whose
// marker nothing carries would dim the screen around nothing.
import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { cueLimits } from "../../cue/stream/stall_watch";
import { composeApp } from "../app/compose";
import { MainOverlayView } from "../app/main_overlay_view";
import { initialState, useStore } from "../store";
import { installFakeBackend, tokenWith } from "../testing/fake_backend";
import { tourSteps } from "./tour_steps";

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(
    "halcyraai.access_token",
    tokenWith({ sub: "user-1", exp: Math.floor(Date.now() / 1000) + 3600 }),
  );
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "user-1", email: "ada@example.com" }));
  localStorage.setItem("halcyraai.guide.v3.user-1", "1");
  useStore.setState(initialState());
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  installFakeBackend({});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it("each tour step's target is in the overlay", () => {
  // While the tour runs the panel shows the composer, which its last step opens.
  useStore.setState({ tutorialOpen: true, tutorialStep: 0, composerOpen: true });
  render(<MainOverlayView app={composeApp({ cueLimits, now: () => Date.now() })} />);
  const missing = tourSteps
    .map((step) => step.id)
    .filter((id) => !document.querySelector(`[data-tutorial="${id}"]`));
  expect(missing).toEqual([]);
});

import { fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { initialState, useStore } from "../store";
import { LiveCaptions } from "./live_captions";

beforeEach(() => useStore.setState(initialState()));

describe("live captions", () => {
  it("shows the user's column only with mic transcription, and marks who is speaking", () => {
    useStore.setState({
      transcribeMic: false,
      liveInterviewerText: "Tell me about",
      liveInterviewerSpeaking: true,
    });
    const { rerender } = render(<LiveCaptions />);
    expect(screen.queryByRole("region", { name: "You caption" })).toBeNull();
    expect(screen.getByRole("region", { name: "Interviewer caption" }).dataset.speaking).toBe("true");

    useStore.setState({ transcribeMic: true, liveInterviewerSpeaking: false });
    rerender(<LiveCaptions />);
    expect(screen.getByRole("region", { name: "Interviewer caption" }).dataset.speaking).toBe("false");
    expect(screen.getByRole("region", { name: "You caption" }).textContent).toContain("Listening…");
  });

  it("stops following on a wheel up and returns with Latest ↓", () => {
    useStore.setState({ liveInterviewerText: "Walk me through it" });
    const { container } = render(<LiveCaptions />);
    const text = container.querySelector(".caption-text") as HTMLElement;
    fireEvent.wheel(text, { deltaY: -40 });
    expect(text.dataset.following).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "Latest ↓" }));
    expect(text.dataset.following).toBe("true");
    expect(screen.queryByRole("button", { name: "Latest ↓" })).toBeNull();
  });
});

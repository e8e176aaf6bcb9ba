import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import {
  confirmPending,
  onWorkspaceAction,
  resetControllerState,
  startNow,
} from "../../core/session/controller";
import { resetLiveLink } from "../../core/session/live_link";
import { initialState, useStore } from "../../core/store";
import { installFakeBackend } from "../../core/testing/fake_backend";
import { newTurn } from "../../core/turns/turn";
import {
  dispatchWorkspaceAction,
  listenUiEvent,
  uiEvents,
  type WorkspaceAction,
} from "../../core/window_events";
import { FeedbackDialog } from "./feedback_dialog";

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem("halcyraai.access_token", "token-1");
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "user-1" }));
  useStore.setState(initialState());
  resetControllerState();
  resetLiveLink();
});

describe("the session survey", () => {
  it("waits for the ended session's save, not for the End Session press", async () => {
    installFakeBackend({ "rest/v1/interview_sessions?on_conflict=id": () => ({ status: 201 }) });
    render(<FeedbackDialog />);
    startNow();
    useStore
      .getState()
      .addTurn(
        newTurn({ id: "t1", interviewerText: "What is sharding?", candidateText: "", source: "typed" }),
      );
    // The End Session button's action, reaching the controller as it does in the overlay.
    const stopListening = listenUiEvent(uiEvents.workspaceAction, (action) =>
      onWorkspaceAction(action as WorkspaceAction),
    );
    act(() => dispatchWorkspaceAction("stop"));
    stopListening();
    expect(useStore.getState().pendingAction).toBe("stop");
    expect(screen.queryByRole("dialog", { name: "How was your session?" })).toBeNull();
    await act(() => confirmPending());
    expect(screen.getByRole("dialog", { name: "How was your session?" })).toBeTruthy();
  });
});

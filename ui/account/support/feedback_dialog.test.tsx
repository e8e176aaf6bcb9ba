import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { composeApp, type App } from "../../core/app/compose";
import { cueLimits } from "../../cue/stream/stall_watch";
import { initialState, useStore } from "../../core/store";
import { installFakeBackend, tokenWith } from "../../core/testing/fake_backend";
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
  app = composeApp({ cueLimits, now: () => Date.now() });
});

let app: App;

afterEach(cleanup);

describe("the session survey", () => {
  it("waits for the ended session's save, not for the End Session press", async () => {
    installFakeBackend({ "rest/v1/interview_sessions?on_conflict=id": () => ({ status: 201 }) });
    render(<FeedbackDialog />);
    app.session.startNow();
    useStore
      .getState()
      .addTurn(
        newTurn({ id: "t1", interviewerText: "What is sharding?", candidateText: "", source: "typed" }),
      );
    // The End Session button's action, reaching the controller as it does in the overlay.
    const stopListening = listenUiEvent(uiEvents.workspaceAction, (action) =>
      app.session.onWorkspaceAction(action as WorkspaceAction),
    );
    act(() => dispatchWorkspaceAction("stop"));
    stopListening();
    expect(useStore.getState().pendingAction).toBe("stop");
    expect(screen.queryByRole("dialog", { name: "How was your session?" })).toBeNull();
    await act(() => app.session.confirmPending());
    expect(screen.getByRole("dialog", { name: "How was your session?" })).toBeTruthy();
  });

  it("is linked to the ended session, not the next one that the save starts", async () => {
    localStorage.setItem(
      "halcyraai.access_token",
      tokenWith({ sub: "user-1", exp: Math.floor(Date.now() / 1000) + 3600 }),
    );
    const backend = installFakeBackend({
      "rest/v1/interview_sessions?on_conflict=id": () => ({ status: 201 }),
      "rest/v1/session_feedback": () => ({ status: 201 }),
    });
    render(<FeedbackDialog />);
    app.session.startNow();
    const ended = sessionStorage.getItem("halcyraai.active_session_id");
    useStore
      .getState()
      .addTurn(newTurn({ id: "t1", interviewerText: "Why Kafka?", candidateText: "", source: "mic" }));
    act(() => app.session.onWorkspaceAction("stop"));
    await act(() => app.session.confirmPending());
    expect(sessionStorage.getItem("halcyraai.active_session_id")).not.toBe(ended);
    const dialog = screen.getByRole("dialog", { name: "How was your session?" });
    for (const group of within(dialog).getAllByRole("group"))
      fireEvent.click(within(group).getByRole("button", { name: "4" }));
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Send feedback" })));
    await screen.findByText("Thanks for sharing");
    const sent = backend.requestsTo("rest/v1/session_feedback");
    expect(sent.map((request) => (request.body as { session_id: string }).session_id)).toEqual([ended]);
  });
});

// The survey after a session: it waits for the confirmed end and is linked to the ended session.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initialState, useStore } from "../../core/store";
import {
  confirmPending,
  onWorkspaceAction,
  resetControllerState,
  startNow,
} from "../../core/session/controller";
import { resetLiveLink } from "../../core/session/live_link";
import { installFakeBackend, tokenWith, type FakeBackend } from "../../core/testing/fake_backend";
import { newTurn } from "../../core/turns/turn";
import { FeedbackDialog } from "./feedback_dialog";

const sessions = "rest/v1/interview_sessions?on_conflict=id";
const feedback = "rest/v1/session_feedback";
let backend: FakeBackend;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem(
    "halcyraai.access_token",
    tokenWith({ sub: "u1", exp: Math.floor(Date.now() / 1000) + 3600 }),
  );
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "u1" }));
  useStore.setState(initialState());
  resetControllerState();
  resetLiveLink();
  backend = installFakeBackend({ [sessions]: () => ({ status: 201 }), [feedback]: () => ({ status: 201 }) });
});

afterEach(cleanup);

describe("the session survey", () => {
  it("opens only after End & save, and sends the ended session's id", async () => {
    render(<FeedbackDialog />);
    startNow();
    const ended = sessionStorage.getItem("halcyraai.active_session_id");
    useStore
      .getState()
      .addTurn(newTurn({ id: "t1", interviewerText: "Why Kafka?", candidateText: "", source: "mic" }));

    // "End Session" asks first; the survey must not cover that question.
    act(() => onWorkspaceAction("stop"));
    expect(useStore.getState().pendingAction).toBe("stop");
    expect(screen.queryByTestId("feedback-dialog")).toBeNull();

    await act(() => confirmPending());
    const dialog = screen.getByTestId("feedback-dialog");
    expect(sessionStorage.getItem("halcyraai.active_session_id")).not.toBe(ended);
    for (const group of within(dialog).getAllByRole("group"))
      fireEvent.click(within(group).getByRole("button", { name: "4" }));
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Send feedback" })));
    await screen.findByText("Thanks for sharing");
    expect(
      backend.requestsTo(feedback).map((request) => (request.body as { session_id: string }).session_id),
    ).toEqual([ended]);
  });

  it("stays closed when the ended session had no turns", async () => {
    render(<FeedbackDialog />);
    startNow();
    act(() => onWorkspaceAction("stop"));
    await act(() => confirmPending());
    expect(useStore.getState().pendingAction).toBeNull();
    expect(screen.queryByTestId("feedback-dialog")).toBeNull();
  });
});

// The typed-question composer.
import { useState } from "react";
import { useStore } from "../store";
import { dispatchUiEvent, uiEvents } from "../window_events";
import { useSessionController } from "../session/controller_context";
import { cueInFlight } from "../store/cue_slice";

export function Composer() {
  const [text, setText] = useState("");
  const controller = useSessionController();
  const processing = useStore(cueInFlight);
  const send = () => {
    const question = text.trim();
    if (question === "" || processing) return;
    setText("");
    void controller.askForCue({ trigger: "typed", typedText: question });
  };
  return (
    <div className="composer" data-tutorial="composer">
      <textarea
        aria-label="Ask HalcyraAI…"
        placeholder="Ask HalcyraAI…"
        rows={1}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.shiftKey && !event.ctrlKey && !event.metaKey) {
            event.preventDefault();
            send();
          }
        }}
      />
      <button type="button" className="primary" disabled={processing} onClick={send}>
        Ask
      </button>
      <button type="button" onClick={() => void controller.screenCue()}>
        Capture screen
      </button>
      <button type="button" onClick={() => dispatchUiEvent(uiEvents.context)}>
        Add context
      </button>
    </div>
  );
}

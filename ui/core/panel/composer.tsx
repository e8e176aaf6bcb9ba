// The typed-question composer.
import { useState } from "react";
import { useStore } from "../store";
import { dispatchUiEvent, uiEvents } from "../window_events";
import { cueHooks } from "../session/cue_hooks";
import { triggerCue } from "../session/controller";

export function Composer() {
  const [text, setText] = useState("");
  const processing = useStore((state) => state.processing);
  const send = () => {
    const question = text.trim();
    if (question === "" || processing) return;
    setText("");
    void triggerCue({ typedText: question });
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
      <button type="button" onClick={() => cueHooks().screenCue()}>
        Capture screen
      </button>
      <button type="button" onClick={() => dispatchUiEvent(uiEvents.context)}>
        Add context
      </button>
    </div>
  );
}

// The context file picker: opened by "halcyra:context", shows progress while a document is
// read, and "Context attached" while one is attached.
import { useEffect, useRef, useState } from "react";
import { useStore } from "../../core/store";
import { listenUiEvent, uiEvents } from "../../core/window_events";
import { attachContextFile, contextAccept } from "./attach_context";
import { useSettingsView } from "../../core/settings/use_settings_view";
import "./documents.css";

export function openContextPicker(): void {
  window.dispatchEvent(new CustomEvent(uiEvents.context));
}

export function ContextPicker() {
  const input = useRef<HTMLInputElement>(null);
  const contextText = useStore((state) => state.contextText);
  const [reading, setReading] = useState<{ name: string; fraction: number } | null>(null);
  const [problem, setProblem] = useState<{ name: string; message: string } | null>(null);

  useEffect(() => listenUiEvent(uiEvents.context, () => input.current?.click()), []);
  useSettingsView("context", openContextPicker);

  const onChange = async () => {
    const picked = input.current?.files?.[0];
    if (!picked) return;
    setReading({ name: picked.name, fraction: 0 });
    setProblem(null);
    try {
      const outcome = await attachContextFile(picked, (fraction) =>
        setReading({ name: picked.name, fraction }),
      );
      if (!outcome.ok) setProblem({ name: picked.name, message: outcome.message });
    } finally {
      setReading(null);
      if (input.current) input.current.value = "";
    }
  };

  return (
    <>
      <input
        ref={input}
        type="file"
        accept={contextAccept}
        hidden
        data-testid="context-file-input"
        onChange={() => void onChange()}
      />
      {reading && (
        <div className="context-progress" role="status" data-testid="context-progress">
          Reading {reading.name}…
          <progress max={1} value={reading.fraction} />
        </div>
      )}
      {!reading && problem && (
        <div className="context-problem" role="alert" data-testid="context-problem">
          <strong>{problem.name}</strong> {problem.message}
          <button type="button" aria-label="Dismiss" onClick={() => setProblem(null)}>
            ×
          </button>
        </div>
      )}
      {!reading && contextText !== "" && (
        <div className="context-footer" data-testid="context-attached">
          Context attached
        </div>
      )}
    </>
  );
}

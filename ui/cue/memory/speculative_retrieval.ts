// Runs the back-reference test on the live interviewer caption so that evidence is ready before
// the user asks.
import { installSpeculativeRetrieval, useStore } from "../../core/store";
import { speculativeEvidence } from "./conversation_context";

export function installCueMemory(): void {
  installSpeculativeRetrieval((caption) => {
    const { memory, turns, setSpeculativeEvidence } = useStore.getState();
    setSpeculativeEvidence(speculativeEvidence(caption, memory, turns));
  });
}

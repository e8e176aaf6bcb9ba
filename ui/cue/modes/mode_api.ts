// Modes stored by the backend: list, save, activate, delete. Each mode's tool list and answer
// style stay on this device, keyed by the mode's id.
import { callAppAction } from "../../account/backend/app_action";
import { ensureValid } from "../../account/backend/auth_session";
import { asRecord } from "../../account/backend/answer_body";
import { writeJson, writeString } from "../../core/platform/storage";
import { useStore } from "../../core/store";
import { modeAnswerStyleKey, modeToolsKey } from "../../core/store/modes_slice";
import type { Mode } from "../../core/store_types";
import { reportEvent } from "../../core/telemetry";
import { isSavedModeId, mapMode, modeSources, saveBody, storedModeStyle } from "./mode_records";

export interface FetchedModes {
  modes: Mode[];
  active: Mode | null;
}

// "mode.list"; raises the app action's error.
async function listModes(): Promise<FetchedModes> {
  await ensureValid();
  const answer = asRecord(await callAppAction("mode.list", {}));
  const modes = Array.isArray(answer?.modes) ? answer.modes.map(mapMode) : [];
  const activeRaw = answer?.active_mode;
  const active = activeRaw
    ? { ...mapMode(activeRaw), is_active: true }
    : (modes.find((m) => m.is_active) ?? null);
  return { modes, active };
}

const fetchFailedLine = "fetchModes failed, using local/default:";

export async function fetchModes(): Promise<FetchedModes> {
  try {
    return await listModes();
  } catch (error) {
    console.warn(fetchFailedLine, error);
    return { modes: [], active: null };
  }
}

function answerMode(answer: unknown): Record<string, unknown> {
  const record = asRecord(answer) ?? {};
  return asRecord(record.mode) ?? record;
}

export async function saveMode(mode: Mode): Promise<Mode> {
  const body = saveBody(mode);
  const answer = answerMode(await callAppAction("mode.save", body));
  const sentId = typeof body.id === "string" ? body.id : null;
  const id =
    (typeof answer.id === "string" && answer.id !== "" ? answer.id : null) ??
    sentId ??
    (mode.id || "default");
  const style = mode.answer_style ?? storedModeStyle(mode.id) ?? "natural";
  // The device-side settings follow the mode to its new id (a draft gets one from the backend).
  if (Array.isArray(mode.tool_ids)) writeJson(modeToolsKey(id), mode.tool_ids);
  writeString(modeAnswerStyleKey(id), style);
  const saved: Mode = {
    ...mapMode({ ...body, ...answer, id }),
    tool_ids: mode.tool_ids,
    answer_style: style,
  };
  if (saved.is_active === true || body.is_active === true) useStore.getState().setAnswerStyle(style);
  reportEvent({
    eventType: "admin_action",
    severity: "info",
    metadata: {
      action: "mode_saved",
      mode_name: saved.name,
      mode_id: id,
      answer_style: style,
      sources_count: modeSources(mode).length,
    },
  });
  return saved;
}

export async function activateMode(id: string): Promise<Mode> {
  const answer = answerMode(await callAppAction("mode.activate", { id }));
  const mode: Mode = { ...mapMode({ id, ...answer }), is_active: true };
  useStore.getState().setAnswerStyle(mode.answer_style ?? storedModeStyle(mode.id) ?? "natural");
  return mode;
}

export async function deleteMode(id: string): Promise<void> {
  if (!isSavedModeId(id)) return;
  await callAppAction("mode.delete", { id });
}

// At the start of the main overlay: the backend's modes replace the list, its active mode the mode.
// A failure keeps the local modes and raises, so that the start-up reports it.
export async function loadModesAtStart(): Promise<void> {
  let fetched: FetchedModes;
  try {
    fetched = await listModes();
  } catch (error) {
    console.warn(fetchFailedLine, error);
    throw error;
  }
  const { modes, active } = fetched;
  const store = useStore.getState();
  if (modes.length > 0) store.setModes(modes);
  if (active) store.setMode(active);
}

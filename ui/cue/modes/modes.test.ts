import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBackend, tokenWith, type FakeBackend } from "../../core/testing/fake_backend";

const appApi = "functions/v1/app-api";
const uuid = "0b6f3c2e-8a1d-4c7e-9f00-1234567890ab";

type StoreModule = typeof import("../../core/store");
let storeModule: StoreModule;
let api: typeof import("./mode_api");
let records: typeof import("./mode_records");
let auth: typeof import("../../account/backend/auth_session");
let backend: FakeBackend;

// A fresh page: modules (and the store) start again from device storage, as after a restart.
async function restart() {
  vi.resetModules();
  storeModule = await import("../../core/store");
  api = await import("./mode_api");
  records = await import("./mode_records");
  auth = await import("../../account/backend/auth_session");
}

function signIn(id: string) {
  localStorage.setItem(
    "halcyraai.access_token",
    tokenWith({ sub: id, exp: Math.floor(Date.now() / 1000) + 3600 }),
  );
  localStorage.setItem("halcyraai.user", JSON.stringify({ id, email: `${id}@example.com` }));
}

const sentActions = () => backend.requestsTo(appApi).map((request) => request.headers["X-App-Action"]);

beforeEach(async () => {
  localStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  backend = installFakeBackend();
  await restart();
  signIn("u1");
});
afterEach(() => localStorage.clear());

describe("mode records", () => {
  it("maps a backend mode with device-side style and tools, and sources with their fallbacks", () => {
    localStorage.setItem(`halcyraai.mode_answer_style.${uuid}`, "star");
    localStorage.setItem(`halcyraai.mode_tools.${uuid}`, JSON.stringify(["tool-resume"]));
    const mode = records.mapMode({
      id: uuid,
      name: "Behavioural",
      prompt: "Be brief",
      sources: [{ name: "cv.pdf", text: "CV text" }],
      is_active: true,
    });
    expect(mode).toMatchObject({
      prompt: "Be brief",
      behavior_prompt: "Be brief",
      answer_style: "star",
      tool_ids: ["tool-resume"],
      is_active: true,
    });
    expect(mode.sources).toEqual([
      {
        name: "cv.pdf",
        filename: "cv.pdf",
        description: "",
        use_when: undefined,
        kind: "file",
        content: "CV text",
        text: "CV text",
      },
    ]);
  });

  it.each([
    ["default", false],
    ["local-1700000000000", false],
    [uuid, true],
    ["not-a-uuid", false],
  ])("sends an id for %s: %s", (id, sent) => {
    expect("id" in records.saveBody({ id, name: " Name ", behavior_prompt: " text " })).toBe(sent);
  });

  it("cuts source fields to their limits", () => {
    const body = records.saveBody({
      id: "x",
      name: "M",
      sources: [{ name: "", filename: "f".repeat(300), description: "", kind: "", content: "", text: "T" }],
    });
    expect(body.sources).toEqual([
      {
        name: "f".repeat(120),
        filename: "f".repeat(255),
        description: "Mode reference",
        kind: "file",
        content: "T",
      },
    ]);
  });
});

describe("mode actions", () => {
  it("saving a draft sends no id; the new id carries the draft's tools and style", async () => {
    backend.routes[appApi] = () => ({
      status: 200,
      body: { ok: true, data: { mode: { id: uuid, name: "Draft" } } },
    });
    const saved = await api.saveMode({
      id: "local-5",
      name: "Draft",
      answer_style: "concise",
      tool_ids: ["tool-web-search"],
      is_active: true,
    });
    expect(backend.requests[0]?.body).not.toHaveProperty("id");
    expect(saved).toMatchObject({ id: uuid, answer_style: "concise", tool_ids: ["tool-web-search"] });
    expect(JSON.parse(localStorage.getItem(`halcyraai.mode_tools.${uuid}`) ?? "null")).toEqual([
      "tool-web-search",
    ]);
    expect(localStorage.getItem(`halcyraai.mode_answer_style.${uuid}`)).toBe("concise");
    expect(storeModule.useStore.getState().answerStyle).toBe("concise");
  });

  it("lists modes and finds the active one; a failure gives an empty list", async () => {
    backend.routes[appApi] = () => ({
      status: 200,
      body: {
        ok: true,
        data: {
          modes: [
            { id: "a", name: "A" },
            { id: uuid, name: "B", is_active: true },
          ],
        },
      },
    });
    const listed = await api.fetchModes();
    expect(listed.modes.map((mode) => mode.name)).toEqual(["A", "B"]);
    expect(listed.active?.id).toBe(uuid);
    backend.routes[appApi] = () => ({ status: 500, body: { error: "down" } });
    expect(await api.fetchModes()).toEqual({ modes: [], active: null });
    expect(sentActions()).toEqual(["mode.list", "mode.list"]);
  });

  it("activating takes the stored style when the backend sends none; errors carry the backend's message", async () => {
    localStorage.setItem(`halcyraai.mode_answer_style.${uuid}`, "structured");
    backend.routes[appApi] = () => ({
      status: 200,
      body: { ok: true, data: { mode: { id: uuid, name: "B" } } },
    });
    expect((await api.activateMode(uuid)).is_active).toBe(true);
    expect(storeModule.useStore.getState().answerStyle).toBe("structured");
    backend.routes[appApi] = () => ({
      status: 404,
      body: { ok: false, error: { code: "not_found", message: "Mode not found" } },
    });
    await expect(api.deleteMode(uuid)).rejects.toThrow("Mode not found");
  });
});

describe("store tool operations", () => {
  const tool = {
    id: "tool-1",
    name: "Payments",
    kind: "doc",
    situation: "payments",
    content: "x",
    created_at: "now",
  };

  it("adds first, keeps the active mode's list in step and persists every change", () => {
    const store = storeModule.useStore;
    store.getState().setTools([{ ...tool, id: "tool-0" }]);
    store.getState().setModes([{ id: uuid, name: "B" }]);
    store.getState().setMode({ id: uuid, name: "B", tool_ids: ["tool-web-search"] });
    store.getState().addTool(tool);
    expect(store.getState().tools.map((t) => t.id)).toEqual(["tool-1", "tool-0"]);
    expect(store.getState().mode.tool_ids).toEqual(["tool-web-search", "tool-1"]);
    expect(store.getState().modes[0]?.tool_ids).toEqual(["tool-web-search", "tool-1"]);
    store.getState().updateTool("tool-1", { name: "Billing" });
    store.getState().removeTool("tool-1");
    expect(store.getState().mode.tool_ids).toEqual(["tool-web-search"]);
    expect(JSON.parse(localStorage.getItem(`halcyraai.mode_tools.${uuid}`) ?? "null")).toEqual([
      "tool-web-search",
    ]);
    expect(
      JSON.parse(localStorage.getItem("halcyraai.custom_tools") ?? "null").map((t: { id: string }) => t.id),
    ).toEqual(["tool-0"]);
  });
});

describe("what one user leaves behind", () => {
  function useModeAndTools() {
    const store = storeModule.useStore.getState();
    store.setMode({
      id: uuid,
      name: "Secret prompts",
      behavior_prompt: "my private notes",
      tool_ids: ["tool-1"],
    });
    store.setTools([{ id: "tool-1", name: "Salary sheet", content: "numbers" }]);
    localStorage.setItem(`halcyraai.mode_answer_style.${uuid}`, "star");
  }

  it.each([
    ["a sign-out", () => auth.signOutLocal()],
    ["an account switch", () => auth.storeSession({ access_token: "t2", user: { id: "u2" } })],
  ])("after %s and a restart, the mode and tools are the defaults", async (_, leave) => {
    useModeAndTools();
    leave();
    await restart();
    const state = storeModule.useStore.getState();
    expect(state.mode).toMatchObject({ id: "default", name: "Default" });
    expect(state.tools).toEqual([]);
    const left = Object.keys(localStorage).filter((key) =>
      /active_mode|custom_tools|mode_tools|mode_answer_style/.test(key),
    );
    expect(left).toEqual([]);
  });
});

describe("voice notes", () => {
  it("refuses a 300-byte recording without a request", async () => {
    const { transcribeVoiceNote } = await import("./voice_note");
    await expect(transcribeVoiceNote(new Blob([new Uint8Array(300)]))).rejects.toThrow(
      "Voice note too short, speak a bit longer.",
    );
    // Only telemetry of earlier cases may arrive meanwhile; nothing went to be transcribed.
    expect(sentActions()).not.toContain("voice_note.transcribe");
  });

  it("uploads a minute of voice as an ordinary request, which browsers do not cap at 64 KiB", async () => {
    backend.routes[appApi] = () => ({ status: 200, body: { ok: true, data: { text: " Hello there " } } });
    const { transcribeVoiceNote } = await import("./voice_note");
    // A minute of Opus at 32 kbit/s.
    expect(await transcribeVoiceNote(new Blob([new Uint8Array(240_000)]))).toBe("Hello there");
    const [upload] = backend
      .requestsTo(appApi)
      .filter((r) => r.headers["X-App-Action"] === "voice_note.transcribe");
    expect(upload?.keepalive).toBe(false);
  });
});

import { describe, expect, it } from "vitest";
import type { CaptureStatus } from "../overlay/capture_status";
import nativeRecorded from "./testdata/native_report.json";
import serviceRecorded from "./testdata/service_report.json";
import {
  checkSummary,
  computeChecks,
  overallState,
  waylandUnboundStatus,
  type Check,
  type CheckInputs,
  type HotkeyEntry,
  type NativeReport,
  type ServiceAudio,
  type ServiceReport,
} from "./system_check";

// Reports recorded from the shell and the audio service on a healthy machine, varied per case.
const healthyNative = nativeRecorded as unknown as NativeReport;
const healthyService = serviceRecorded as unknown as ServiceReport;

function native(patch: Partial<NativeReport> = {}): NativeReport {
  return { ...structuredClone(healthyNative), ...patch };
}
function service(patch: Partial<ServiceReport> = {}, audio: Partial<ServiceAudio> = {}): ServiceReport {
  const base = structuredClone(healthyService);
  return { ...base, ...patch, audio: { ...base.audio, ...audio } };
}
function capture(patch: Partial<CaptureStatus> = {}): CaptureStatus {
  return { ...(structuredClone(healthyNative.capture) as CaptureStatus), ...patch };
}
const started = { backend: "halcyra-capture" };
const windowsNative = (patch: Partial<NativeReport> = {}) => native({ platform: "windows", ...patch });
const windowsService = (patch: Partial<ServiceReport> = {}, audio: Partial<ServiceAudio> = {}) =>
  service({ platform: "win32", ...patch }, audio);

function find(checks: Check[], id: string): Check | undefined {
  return checks.find((check) => check.id === id);
}

describe("the system check on a healthy machine", () => {
  const checks = computeChecks({ desktop: true, native: native(), service: service(), capture: null });

  it("has no error and lists the checks in their order", () => {
    expect(checks.map((check) => [check.id, check.status])).toEqual([
      ["service", "ok"],
      ["mic-permission", "ok"],
      ["invisible", "warn"],
      ["hotkeys", "ok"],
      ["webview2", "ok"],
    ]);
    expect(overallState(checks)).toBe("warn");
    expect(checkSummary(checks)).toBe("1 warning");
  });

  it("words the healthy lines from the reports", () => {
    expect(find(checks, "service")?.detail).toBe("v6.0.0, using its own self-contained runtime.");
    expect(find(checks, "mic-permission")?.detail).toBe(
      "Manage microphone access in System Settings > Privacy & Security > Microphone.",
    );
    expect(find(checks, "invisible")?.title).toBe("macOS screen-sharing limitation");
    expect(find(checks, "hotkeys")?.detail).toBe("25 shortcuts registered.");
    expect(find(checks, "webview2")?.detail).toBe("Version 2.50.6.");
  });
});

describe("in browser preview mode", () => {
  it("shows exactly one line", () => {
    const checks = computeChecks({ desktop: false, native: null, service: null, capture: null });
    expect(checks).toEqual([
      {
        id: "browser",
        group: "app",
        title: "Browser preview",
        status: "info",
        detail:
          "You are using the web preview. Meeting-audio capture and global hotkeys need the desktop app.",
      },
    ]);
  });
});

interface RuleCase {
  name: string;
  input: Partial<CheckInputs>;
  id: string;
  expected: Partial<Check> | undefined;
}

const nativeService = healthyNative.service ?? {};

const ruleCases: RuleCase[] = [
  {
    name: "engine failed with its last error",
    input: { native: native({ service: { ...nativeService, state: "failed", last_error: "exit 3" } }) },
    id: "service",
    expected: {
      title: "Audio engine is not running",
      status: "error",
      detail: "The audio engine stopped: exit 3",
      action: { kind: "restart-service", label: "Restart audio engine" },
    },
  },
  {
    name: "engine stopped without an error",
    input: { native: native({ service: { ...nativeService, state: "stopped", last_error: "" } }) },
    id: "service",
    expected: { status: "error", detail: "The audio engine could not start." },
  },
  {
    name: "engine restarting twice",
    input: { native: native({ service: { ...nativeService, state: "restarting", restarts: 2 } }) },
    id: "service",
    expected: {
      title: "Audio engine is starting",
      status: "warn",
      detail: "State: restarting (restarted 2×).",
      action: { kind: "retry", label: "Re-check" },
    },
  },
  {
    name: "engine starting for the first time",
    input: { native: native({ service: { ...nativeService, state: "starting", restarts: 0 } }) },
    id: "service",
    expected: { detail: "State: starting." },
  },
  {
    name: "engine not answering",
    input: { service: null },
    id: "service",
    expected: {
      title: "Audio engine is not answering",
      status: "error",
      detail: "The app could not reach its built-in audio engine.",
      fix: "Press Restart. A firewall or security tool that blocks local (127.0.0.1) connections can cause this.",
    },
  },
  {
    name: "engine of protocol 1",
    input: { service: service({ protocol: 1, version: "5.2" }) },
    id: "service",
    expected: {
      title: "Audio engine is outdated",
      status: "error",
      detail: "This build expects audio engine protocol 2 but found 1 (v5.2).",
      action: { kind: "open-logs", label: "Open log folder" },
    },
  },
  {
    name: "engine without protocol or version",
    input: { service: service({ protocol: undefined, version: undefined }) },
    id: "service",
    expected: { detail: "This build expects audio engine protocol 2 but found none (v?)." },
  },
  {
    name: "engine in developer mode",
    input: { service: service({ frozen: false, runtime: "Python 3.11" }) },
    id: "service",
    expected: {
      title: "Audio engine running",
      status: "warn",
      detail: "v6.0.0, running in developer mode on Python 3.11.",
    },
  },
  {
    name: "engine in developer mode without a native report",
    input: { native: null, service: service({ frozen: false }) },
    id: "service",
    expected: { status: "ok" },
  },
  {
    name: "desktop apps denied the microphone",
    input: { native: windowsNative({ mic_privacy_desktop_apps: "Deny" }) },
    id: "mic-permission",
    expected: {
      title: "Windows is blocking the microphone",
      status: "error",
      detail: "“Let desktop apps access your microphone” is turned off.",
      action: { kind: "settings", page: "privacy-microphone", label: "Open microphone settings" },
    },
  },
  {
    name: "the service reports the microphone denied",
    input: { service: service({ mic_privacy: { global: "deny", user: "allow", desktop_apps: "" } }) },
    id: "mic-permission",
    expected: { status: "error", detail: "Microphone access is turned off in Windows privacy settings." },
  },
  {
    name: "unreadable privacy elsewhere",
    input: {
      native: windowsNative(),
      service: windowsService({ mic_privacy: { global: "", user: "", desktop_apps: "" } }),
    },
    id: "mic-permission",
    expected: { status: "info", detail: "Could not read the Windows privacy setting." },
  },
  {
    name: "privacy allowed elsewhere",
    input: { native: windowsNative(), service: windowsService() },
    id: "mic-permission",
    expected: { status: "ok", detail: "Windows allows desktop apps to use the microphone." },
  },
  {
    name: "capture failed to start",
    input: {
      service: service({}, { start_error: "The macOS capture helper is missing. Reinstall HalcyraAI." }),
    },
    id: "audio-start",
    expected: { status: "error", detail: "The macOS capture helper is missing. Reinstall HalcyraAI." },
  },
  {
    name: "no loopback support on macOS",
    input: { service: service({}, { ...started, loopback_supported: false }) },
    id: "loopback-backend",
    expected: {
      title: "Meeting audio (interviewer) cannot be captured",
      detail: "The native macOS capture helper is missing, so meeting audio is unavailable.",
      fix: "Reinstall the Mac app.",
    },
  },
  {
    name: "no loopback support elsewhere names the library",
    input: {
      native: windowsNative(),
      service: windowsService({}, { backend: "portaudio", loopback_supported: false }),
    },
    id: "loopback-backend",
    expected: {
      detail:
        "The audio library in use (portaudio) has no WASAPI loopback, so the interviewer channel stays silent.",
    },
  },
  {
    name: "nothing captured on macOS",
    input: { service: service({}, { ...started, loopback_count: 0 }) },
    id: "loopback",
    expected: {
      title: "Meeting audio is not available",
      status: "error",
      action: { kind: "settings", page: "screen-recording", label: "Open recording permissions" },
    },
  },
  {
    name: "no playback device elsewhere",
    input: { native: windowsNative(), service: windowsService({}, { ...started, loopback_count: 0 }) },
    id: "loopback",
    expected: {
      title: "No speaker / headphone output found",
      action: { kind: "settings", page: "sound", label: "Open sound settings" },
    },
  },
  {
    name: "capturing names the device and the platform",
    input: {
      service: service(
        {},
        { ...started, loopback_count: 1, active_interviewer_device: "", default_output: "Null Output" },
      ),
    },
    id: "loopback",
    expected: { status: "ok", detail: "Listening to Null Output. Follows the macOS output automatically." },
  },
  {
    name: "capturing without a device name",
    input: { service: service({}, { ...started, loopback_count: 1 }) },
    id: "loopback",
    expected: { detail: "Listening to the default output. Follows the macOS output automatically." },
  },
  {
    name: "not started yet: no loopback line",
    input: {},
    id: "loopback",
    expected: undefined,
  },
  {
    name: "no microphone once started",
    input: { service: service({}, { ...started, loopback_count: 1, mic: null, inputs: [] }) },
    id: "mic",
    expected: {
      title: "No microphone found",
      status: "error",
      detail: "The microphone is unavailable or permission has not been granted.",
    },
  },
  {
    name: "a microphone in use",
    input: { service: service({}, { mic: { name: "Headset Mic" } }) },
    id: "mic",
    expected: {
      title: "Your voice (microphone)",
      status: "ok",
      detail: "Using Headset Mic — the macOS default input.",
    },
  },
  {
    name: "a busy device",
    input: {
      service: service({}, { open_errors: [{ message: "old" }, { message: "Device busy (-9985)" }] }),
    },
    id: "device-open",
    expected: {
      title: "Another app is holding the audio device",
      status: "warn",
      detail: "Device busy (-9985)",
      action: { kind: "settings", page: "sound-devices", label: "Open sound devices" },
    },
  },
  {
    name: "a device that failed otherwise",
    input: { service: service({}, { open_errors: [{ message: "No microphone is available." }] }) },
    id: "device-open",
    expected: { title: "An audio device failed to open", detail: "No microphone is available." },
  },
  {
    name: "the microphone hears the speakers",
    input: { service: service({}, { bleed_risk: "high" }) },
    id: "bleed",
    expected: { title: "Use headphones for clean voice separation", status: "warn" },
  },
  {
    name: "invisible mode off elsewhere",
    input: { native: windowsNative(), service: windowsService(), capture: capture() },
    id: "invisible",
    expected: {
      title: "Invisible mode is off",
      status: "info",
      fix: "Turn it on with Ctrl + Alt + I before you share your screen.",
      action: { kind: "toggle-invisible", label: "Turn on invisible mode" },
    },
  },
  {
    name: "invisible mode off on an old build offers nothing",
    input: { native: windowsNative(), service: windowsService(), capture: capture({ os_build: 18363 }) },
    id: "invisible",
    expected: { title: "Invisible mode is off" },
  },
  {
    name: "every window excluded",
    input: {
      native: windowsNative(),
      service: windowsService(),
      capture: capture({
        requested: true,
        applied: true,
        mode: "exclude",
        windows: [{ label: "main", affinity: 17, ok: true, error: "" }],
      }),
    },
    id: "invisible",
    expected: {
      title: "Invisible mode verified",
      status: "ok",
      detail: "Windows confirmed every window (1) is excluded from capture.",
    },
  },
  {
    name: "one window not excluded",
    input: {
      native: windowsNative(),
      service: windowsService(),
      capture: capture({
        requested: true,
        applied: true,
        mode: "exclude",
        windows: [
          { label: "main", affinity: 17, ok: true, error: "" },
          { label: "signin", affinity: 0, ok: false, error: "denied" },
        ],
      }),
    },
    id: "invisible",
    expected: {
      title: "Invisible mode partly applied",
      detail: "Not applied to: signin.",
      action: { kind: "toggle-invisible", label: "Re-apply" },
    },
  },
  {
    name: "monitor mode on an old build",
    input: {
      native: windowsNative(),
      service: windowsService(),
      capture: capture({ requested: true, mode: "monitor", os_build: 18363 }),
    },
    id: "invisible",
    expected: {
      title: "Only partial invisibility on this Windows version",
      detail:
        "Windows build 18363 is older than 19041 (Windows 10 2004). The window shows as a black box in screen shares instead of disappearing.",
    },
  },
  {
    name: "exclusion refused elsewhere",
    input: {
      native: windowsNative(),
      service: windowsService(),
      capture: capture({ requested: true, mode: "unsupported", warning: "" }),
    },
    id: "invisible",
    expected: {
      title: "Invisible mode could not be applied",
      status: "error",
      detail: "Windows refused to exclude this window from capture.",
    },
  },
  {
    name: "no capture record at all",
    input: { native: native({ capture: undefined }), capture: null },
    id: "invisible",
    expected: { title: "Invisible-mode status unknown", status: "warn" },
  },
  {
    name: "a remote session",
    input: { capture: capture({ remote_session: true }) },
    id: "rdp",
    expected: { title: "Remote Desktop session", status: "warn" },
  },
  {
    name: "a warning with the exclusion applied",
    input: {
      capture: capture({ requested: true, applied: true, mode: "exclude", warning: "Driver is old." }),
    },
    id: "capture-warning",
    expected: { title: "Note", status: "info", detail: "Driver is old." },
  },
  {
    name: "a warning without the exclusion applied gives no note",
    input: {
      capture: capture({ requested: true, mode: "unsupported", warning: "macOS does not guarantee…" }),
    },
    id: "capture-warning",
    expected: undefined,
  },
  {
    name: "no WebView version",
    input: { native: native({ webview2_version: "" }) },
    id: "webview2",
    expected: { status: "warn", detail: "Version could not be read." },
  },
  {
    name: "a second copy",
    input: { native: native({ single_instance_conflict: true }) },
    id: "single-instance",
    expected: { title: "HalcyraAI was already running", status: "warn" },
  },
  {
    name: "a non-ASCII install folder",
    input: { native: native({ path_has_non_ascii: true }) },
    id: "path",
    expected: { status: "info", action: { kind: "open-logs", label: "Open log folder" } },
  },
  {
    name: "running elevated",
    input: { native: native({ is_admin: true }) },
    id: "admin",
    expected: { title: "Running as administrator", status: "info" },
  },
];

describe("each rule", () => {
  it.each(ruleCases)("$name", ({ input, id, expected }) => {
    const checks = computeChecks({
      desktop: true,
      native: native(),
      service: service(),
      capture: null,
      ...input,
    });
    const check = find(checks, id);
    if (expected === undefined) expect(check).toBeUndefined();
    else expect(check).toMatchObject(expected);
  });
});

it("offers no turning on where the build is too old to exclude windows", () => {
  const checks = computeChecks({
    desktop: true,
    native: windowsNative(),
    service: windowsService(),
    capture: capture({ os_build: 18363 }),
  });
  expect(find(checks, "invisible")).not.toHaveProperty("fix");
  expect(find(checks, "invisible")).not.toHaveProperty("action");
});

describe("the shortcut line", () => {
  const withHotkeys = (failed: string[]) =>
    native({
      hotkeys: (healthyNative.hotkeys ?? []).map((entry) => ({
        ...entry,
        registered: !failed.includes(entry.combo),
      })),
    });
  const cases: [string, string[], Partial<Check>][] = [
    [
      "Get Cue taken",
      ["Ctrl+Enter"],
      {
        title: "Get Cue shortcuts are taken by another app",
        status: "error",
        detail: "Could not register: Ctrl+Enter.",
        fix: "Close apps that grab global shortcuts and restart HalcyraAI. You can also use the Get Cue button.",
      },
    ],
    [
      "only the mic taken",
      ["Ctrl+M"],
      {
        title: "Some shortcuts are taken by another app",
        status: "warn",
        detail: "Could not register: Ctrl+M.",
      },
    ],
    ["two taken", ["Ctrl+M", "Ctrl+S"], { detail: "Could not register: Ctrl+M, Ctrl+S." }],
  ];
  it.each(cases)("%s", (_name, failed, expected) => {
    expect(
      find(
        computeChecks({ desktop: true, native: withHotkeys(failed), service: service(), capture: null }),
        "hotkeys",
      ),
    ).toMatchObject(expected);
  });

  it("in a Wayland session, says what to do when the desktop bound nothing, and names what it bound", () => {
    const unbound = waylandUnboundStatus;
    const check = (hotkeys: HotkeyEntry[]) =>
      find(computeChecks({ desktop: true, native: native({ hotkeys }), service: service(), capture: null }), "hotkeys");
    const rows = (healthyNative.hotkeys ?? []).map((entry) => ({ ...entry, registered: false, error_code: unbound }));
    expect(check(rows)).toMatchObject({
      title: "Global shortcuts need your desktop's shortcut portal",
      status: "error",
      fix: expect.stringContaining("use the Get Cue button"),
    });
    expect(check(rows)?.detail).toContain("GlobalShortcuts portal");
    const micOnly = rows.map((entry) =>
      entry.action === "mic" ? entry : { ...entry, registered: true, error_code: 0, desktop_bound: true, desktop_trigger: "" },
    );
    expect(check(micOnly)).toMatchObject({ status: "warn", detail: `Not bound by your desktop: ${rows.find((r) => r.action === "mic")?.combo}.` });
    const bound = rows.map((entry) => ({
      ...entry,
      registered: true,
      error_code: 0,
      desktop_bound: true,
      desktop_trigger: entry.action === "assist" ? "Super+G" : "",
    }));
    expect(check(bound)).toMatchObject({
      status: "ok",
      detail: `${bound.length} shortcuts registered by your desktop. Get Cue: Super+G.`,
    });
  });

  it("names a working assist shortcut when another Enter combination failed", () => {
    const hotkeys = [
      { action: "assist", combo: "Ctrl+Alt+Enter", registered: true },
      { action: "assist", combo: "Ctrl+Enter", registered: false },
    ];
    expect(
      find(
        computeChecks({ desktop: true, native: native({ hotkeys }), service: service(), capture: null }),
        "hotkeys",
      ),
    ).toMatchObject({
      title: "Use Ctrl+Alt+Enter for Get Cue",
      status: "warn",
      fix: "Ctrl+Alt+Enter is registered and works from your meeting window.",
    });
  });
});

describe("the summary", () => {
  const line = (status: Check["status"]): Check => ({
    id: status,
    group: "app",
    title: "",
    status,
    detail: "",
  });
  it.each([
    [[line("ok"), line("info")], "Everything looks good", "ok"],
    [[line("warn"), line("warn")], "2 warnings", "warn"],
    [[line("error")], "1 problem to fix", "error"],
    [[line("error"), line("error"), line("warn")], "2 problems to fix · 1 warning", "error"],
  ] as const)("%#", (checks, summary, state) => {
    expect(checkSummary([...checks])).toBe(summary);
    expect(overallState([...checks])).toBe(state);
  });
});

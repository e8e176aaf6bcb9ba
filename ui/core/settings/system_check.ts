// The system check: the shell's native report, the audio service's report and the capture
// status turned into a list of problems with fixes, in a fixed order.
import type { CaptureStatus } from "../overlay/capture_status";

export type CheckGroup = "audio" | "invisibility" | "app";
export type CheckStatus = "ok" | "warn" | "error" | "info";

export type CheckAction =
  | { kind: "settings"; page: string; label: string }
  | { kind: "restart-service" | "open-logs" | "toggle-invisible" | "retry"; label: string };

export interface Check {
  id: string;
  group: CheckGroup;
  title: string;
  status: CheckStatus;
  detail: string;
  fix?: string;
  action?: CheckAction;
}

export interface ServiceInfoRecord {
  state?: string;
  restarts?: number;
  last_error?: string;
  [member: string]: unknown;
}

export interface HotkeyEntry {
  action: string;
  combo: string;
  registered: boolean;
  error_code?: number;
  /** Bound by the desktop's shortcut portal (a Wayland session), with the trigger it shows. */
  desktop_bound?: boolean;
  desktop_trigger?: string;
}

/** The shell's status for a row a Wayland desktop did not bind (no GlobalShortcuts portal, or it refused). */
export const waylandUnboundStatus = 2 ** 32 - 9891;

export interface NativeReport {
  platform?: string;
  os_build?: number;
  webview2_version?: string;
  is_admin?: boolean;
  path_has_non_ascii?: boolean;
  mic_privacy_global?: string;
  mic_privacy_user?: string;
  mic_privacy_desktop_apps?: string;
  service?: ServiceInfoRecord;
  capture?: CaptureStatus;
  hotkeys?: HotkeyEntry[];
  single_instance_conflict?: boolean;
  [member: string]: unknown;
}

export interface ServiceAudio {
  backend?: string;
  start_error?: string;
  loopback_supported?: boolean;
  loopback_count?: number;
  mic?: { name?: string } | null;
  inputs?: unknown[];
  open_errors?: { message?: string }[];
  bleed_risk?: string;
  active_interviewer_device?: string;
  default_output?: string;
  sys_device?: string;
}

export interface ServiceReport {
  version?: string;
  protocol?: number;
  platform?: string;
  frozen?: boolean;
  runtime?: string;
  audio?: ServiceAudio;
  mic_privacy?: { global?: string; user?: string; desktop_apps?: string };
  [member: string]: unknown;
}

export interface CheckInputs {
  desktop: boolean;
  native: NativeReport | null;
  service: ServiceReport | null;
  capture: CaptureStatus | null;
}

export const expectedProtocol = 2;

const restartAction: CheckAction = { kind: "restart-service", label: "Restart audio engine" };
const openLogsAction: CheckAction = { kind: "open-logs", label: "Open log folder" };
const soundSettings: CheckAction = { kind: "settings", page: "sound", label: "Open sound settings" };

const text = (value: unknown): string => (typeof value === "string" ? value : "");

function serviceCheck(native: NativeReport | null, service: ServiceReport | null): Check {
  const base = { id: "service", group: "audio" as const };
  const info = native?.service;
  const state = text(info?.state);
  if (state === "failed" || state === "stopped") {
    const lastError = text(info?.last_error);
    return {
      ...base,
      title: "Audio engine is not running",
      status: "error",
      detail: lastError ? `The audio engine stopped: ${lastError}` : "The audio engine could not start.",
      fix: "Press Restart. If it keeps failing, your antivirus may have quarantined audio_service.exe — restore it or reinstall, then send us the log.",
      action: restartAction,
    };
  }
  if (state === "starting" || state === "restarting") {
    const restarts = typeof info?.restarts === "number" ? info.restarts : 0;
    return {
      ...base,
      title: "Audio engine is starting",
      status: "warn",
      detail: `State: ${state}${restarts ? ` (restarted ${restarts}×)` : ""}.`,
      fix: "Wait a few seconds and press Re-check.",
      action: { kind: "retry", label: "Re-check" },
    };
  }
  if (!service) {
    return {
      ...base,
      title: "Audio engine is not answering",
      status: "error",
      detail: "The app could not reach its built-in audio engine.",
      fix: "Press Restart. A firewall or security tool that blocks local (127.0.0.1) connections can cause this.",
      action: restartAction,
    };
  }
  const protocol = typeof service.protocol === "number" ? service.protocol : 0;
  if (protocol < expectedProtocol) {
    const found = typeof service.protocol === "number" ? String(service.protocol) : "none";
    return {
      ...base,
      title: "Audio engine is outdated",
      status: "error",
      detail: `This build expects audio engine protocol ${expectedProtocol} but found ${found} (v${text(service.version) || "?"}).`,
      fix: "Reinstall the latest HalcyraAI installer — an old audio_service.exe is still on disk.",
      action: openLogsAction,
    };
  }
  const frozen = service.frozen === true;
  const version = text(service.version) || "?";
  if (frozen || !native) {
    return {
      ...base,
      title: "Audio engine running",
      status: "ok",
      detail: `v${version}, ${frozen ? "using its own self-contained runtime" : `running on ${text(service.runtime) || "an unknown runtime"}`}.`,
    };
  }
  return {
    ...base,
    title: "Audio engine running",
    status: "warn",
    detail: `v${version}, running in developer mode on ${text(service.runtime) || "an unknown interpreter"}.`,
    fix: "Developers: rebuild the audio engine as the self-contained build before shipping; this one depends on your local interpreter.",
  };
}

function micPermissionCheck(
  native: NativeReport | null,
  service: ServiceReport | null,
  macos: boolean,
): Check {
  const pick = (own: unknown, fallback: unknown) => text(own) || text(fallback);
  const global = pick(native?.mic_privacy_global, service?.mic_privacy?.global);
  const user = pick(native?.mic_privacy_user, service?.mic_privacy?.user);
  const desktopApps = pick(native?.mic_privacy_desktop_apps, service?.mic_privacy?.desktop_apps);
  const denies = (value: string) => value.toLowerCase() === "deny";
  const base = { id: "mic-permission", group: "audio" as const };
  if ([global, user, desktopApps].some(denies)) {
    return {
      ...base,
      title: "Windows is blocking the microphone",
      status: "error",
      detail: denies(desktopApps)
        ? "“Let desktop apps access your microphone” is turned off."
        : "Microphone access is turned off in Windows privacy settings.",
      fix: "Open Settings → Privacy & security → Microphone, turn on Microphone access AND “Let desktop apps access your microphone”, then press Re-check.",
      action: { kind: "settings", page: "privacy-microphone", label: "Open microphone settings" },
    };
  }
  const known = global !== "" || user !== "";
  return {
    ...base,
    title: "Microphone permission",
    status: known ? "ok" : "info",
    detail: macos
      ? "Manage microphone access in System Settings > Privacy & Security > Microphone."
      : known
        ? "Windows allows desktop apps to use the microphone."
        : "Could not read the Windows privacy setting.",
  };
}

const exclusiveOpen = /exclusive|-9985|unanticipated host error|device unavailable|busy/i;

function audioChecks(
  audio: ServiceAudio,
  macos: boolean,
  platformName: string,
  report: ServiceReport,
): Check[] {
  const checks: Check[] = [];
  const started = text(audio.backend) !== "" && audio.backend !== "not started";
  const group = "audio" as const;
  if (text(audio.start_error)) {
    checks.push({
      id: "audio-start",
      group,
      title: "Audio capture failed to start",
      status: "error",
      detail: text(audio.start_error),
      fix: "Restart the audio engine. If you just plugged in or removed a headset, wait 3 seconds first.",
      action: restartAction,
    });
  }
  const loopbackCount = typeof audio.loopback_count === "number" ? audio.loopback_count : 0;
  if (started && audio.loopback_supported === false) {
    checks.push({
      id: "loopback-backend",
      group,
      title: "Meeting audio (interviewer) cannot be captured",
      status: "error",
      detail: macos
        ? "The native macOS capture helper is missing, so meeting audio is unavailable."
        : `The audio library in use (${text(audio.backend)}) has no WASAPI loopback, so the interviewer channel stays silent.`,
      fix: macos
        ? "Reinstall the Mac app."
        : "Install the official HalcyraAI build, which captures meeting audio through WASAPI loopback.",
    });
  } else if (loopbackCount === 0 && started) {
    checks.push(
      macos
        ? {
            id: "loopback",
            group,
            title: "Meeting audio is not available",
            status: "error",
            detail: "ScreenCaptureKit is not currently capturing meeting audio.",
            fix: "Allow HalcyraAI in System Settings > Privacy & Security > Screen & System Audio Recording, then restart the app.",
            action: { kind: "settings", page: "screen-recording", label: "Open recording permissions" },
          }
        : {
            id: "loopback",
            group,
            title: "No speaker / headphone output found",
            status: "error",
            detail:
              "Windows reports no active playback device, so there is nothing to hear the interviewer from.",
            fix: "Plug in or enable speakers/headphones (Settings → System → Sound → Output), then press Re-check.",
            action: soundSettings,
          },
    );
  } else if (loopbackCount > 0) {
    const device =
      text(audio.active_interviewer_device) ||
      text(audio.default_output) ||
      text((report as { sys_device?: unknown }).sys_device) ||
      text(audio.sys_device) ||
      "the default output";
    checks.push({
      id: "loopback",
      group,
      title: "Interviewer audio (speakers)",
      status: "ok",
      detail: `Listening to ${device}. Follows the ${platformName} output automatically.`,
    });
  }
  const inputs = Array.isArray(audio.inputs) ? audio.inputs : [];
  if (!audio.mic && inputs.length === 0 && started) {
    checks.push({
      id: "mic",
      group,
      title: "No microphone found",
      status: "error",
      detail: macos
        ? "The microphone is unavailable or permission has not been granted."
        : "Windows reports no recording device.",
      fix: "Connect a microphone or headset and make it the default input (Settings → System → Sound → Input).",
      action: soundSettings,
    });
  } else if (audio.mic) {
    checks.push({
      id: "mic",
      group,
      title: "Your voice (microphone)",
      status: "ok",
      detail: `Using ${text(audio.mic.name) || "the microphone"} — the ${platformName} default input.`,
    });
  }
  const lastOpenError = Array.isArray(audio.open_errors) ? audio.open_errors.at(-1) : undefined;
  if (lastOpenError) {
    const message = text(lastOpenError.message);
    const exclusive = exclusiveOpen.test(message);
    checks.push({
      id: "device-open",
      group,
      title: exclusive ? "Another app is holding the audio device" : "An audio device failed to open",
      status: "warn",
      detail: message,
      fix: exclusive
        ? "In Sound settings → device Properties → Advanced, untick “Allow applications to take exclusive control”, or close the app using it, then Restart."
        : "Unplug/replug the device or pick another default device, then Restart the audio engine.",
      action: { kind: "settings", page: "sound-devices", label: "Open sound devices" },
    });
  }
  if (audio.bleed_risk === "high") {
    checks.push({
      id: "bleed",
      group,
      title: "Use headphones for clean voice separation",
      status: "warn",
      detail:
        "Your microphone can hear the speakers, so the interviewer may also appear as you. HalcyraAI filters echoes, but headphones are best.",
      fix: "Wear wired or Bluetooth headphones. With Bluetooth, keep it on the “Stereo/Headphones” profile, not “Hands-free”, when possible.",
    });
  }
  return checks;
}

function invisibleChecks(
  capture: CaptureStatus | null,
  native: NativeReport | null,
  macos: boolean,
): Check[] {
  const group = "invisibility" as const;
  if (!capture) {
    return [
      {
        id: "invisible",
        group,
        title: "Invisible-mode status unknown",
        status: "warn",
        detail: "This desktop shell did not report capture status (older build).",
        fix: "Update to the latest installer.",
      },
    ];
  }
  const build = capture.os_build || native?.os_build || 0;
  const reapply: CheckAction = { kind: "toggle-invisible", label: "Re-apply" };
  const checks: Check[] = [];
  if (macos) {
    checks.push({
      id: "invisible",
      group,
      title: "macOS screen-sharing limitation",
      status: "warn",
      detail:
        "macOS does not guarantee that this overlay is excluded from screen sharing or recordings. Screen Vision excludes the app from its own screenshots.",
      fix: "Share a specific meeting window to keep the overlay out of that share.",
    });
  } else if (!capture.requested) {
    const tooOld = build > 0 && build < 19041;
    checks.push({
      id: "invisible",
      group,
      title: "Invisible mode is off",
      status: "info",
      detail: "This window is visible to screen share and recordings.",
      ...(tooOld
        ? {}
        : {
            fix: "Turn it on with Ctrl + Alt + I before you share your screen.",
            action: { kind: "toggle-invisible", label: "Turn on invisible mode" } as CheckAction,
          }),
    });
  } else if (capture.applied && capture.mode === "exclude") {
    const windows = capture.windows ?? [];
    const failed = windows.filter((window) => !window.ok);
    checks.push(
      failed.length > 0
        ? {
            id: "invisible",
            group,
            title: "Invisible mode partly applied",
            status: "warn",
            detail: `Not applied to: ${failed.map((window) => window.label).join(", ")}.`,
            fix: "Toggle invisible mode off and on (Ctrl + Alt + I). If it persists, update your graphics driver.",
            action: reapply,
          }
        : {
            id: "invisible",
            group,
            title: "Invisible mode verified",
            status: "ok",
            detail: `Windows confirmed every window (${windows.length}) is excluded from capture.`,
          },
    );
  } else if (capture.mode === "monitor") {
    checks.push({
      id: "invisible",
      group,
      title: "Only partial invisibility on this Windows version",
      status: "warn",
      detail: `Windows build ${build} is older than 19041 (Windows 10 2004). The window shows as a black box in screen shares instead of disappearing.`,
      fix: "Install Windows updates (Windows 10 2004 or newer, or Windows 11).",
      action: { kind: "settings", page: "windowsupdate", label: "Open Windows Update" },
    });
  } else {
    checks.push({
      id: "invisible",
      group,
      title: "Invisible mode could not be applied",
      status: "error",
      detail: capture.warning || "Windows refused to exclude this window from capture.",
      fix: "Update your graphics driver, disable “Hardware-accelerated GPU scheduling” only if the problem persists, and press Re-apply. Do not share your screen until this shows a green tick.",
      action: reapply,
    });
  }
  if (capture.remote_session) {
    checks.push({
      id: "rdp",
      group,
      title: "Remote Desktop session",
      status: "warn",
      detail:
        "You are inside a Remote Desktop / virtual machine session. Capture exclusion only protects against recording on THIS machine, not on the computer you are connecting from.",
      fix: "Run HalcyraAI on the physical laptop you share from.",
    });
  }
  if (capture.warning && capture.applied) {
    checks.push({ id: "capture-warning", group, title: "Note", status: "info", detail: capture.warning });
  }
  return checks;
}

// A Wayland desktop binds global shortcuts only through its portal; without one nothing else
// can grab them, so the line says what the user can do instead of blaming another app.
function waylandHotkeyCheck(hotkeys: HotkeyEntry[], failed: HotkeyEntry[]): Check {
  const getCueAffected = failed.some((entry) => entry.action === "assist");
  const all = failed.length === hotkeys.length;
  return {
    id: "hotkeys",
    group: "app",
    title: all ? "Global shortcuts need your desktop's shortcut portal" : "Your desktop left some shortcuts unbound",
    status: getCueAffected ? "error" : "warn",
    detail: all
      ? "This Wayland desktop offers no GlobalShortcuts portal, or it refused the request, so no global shortcut works."
      : `Not bound by your desktop: ${failed.map((entry) => entry.combo).join(", ")}.`,
    fix: all
      ? "Use a desktop whose portal offers global shortcuts (GNOME 48 or KDE Plasma 5.27 and later, with xdg-desktop-portal 1.18), or sign in to an X11 session. Until then, use the Get Cue button."
      : "Assign them in your desktop's keyboard settings and restart HalcyraAI. You can also use the Get Cue button.",
  };
}

function hotkeyCheck(hotkeys: HotkeyEntry[]): Check | null {
  if (hotkeys.length === 0) return null;
  const failed = hotkeys.filter((entry) => !entry.registered);
  if (failed.length === 0) {
    const assist = hotkeys.find((entry) => entry.action === "assist" && entry.desktop_bound);
    return {
      id: "hotkeys",
      group: "app",
      title: "Global shortcuts",
      status: "ok",
      detail: assist
        ? `${hotkeys.length} shortcuts registered by your desktop. Get Cue: ${assist.desktop_trigger || assist.combo}.`
        : `${hotkeys.length} shortcuts registered.`,
    };
  }
  if (failed.every((entry) => entry.error_code === waylandUnboundStatus)) return waylandHotkeyCheck(hotkeys, failed);
  const getCueAffected = failed.some(
    (entry) => entry.action === "assist" || entry.combo.toLowerCase().includes("enter"),
  );
  const working = hotkeys.find((entry) => entry.registered && entry.action === "assist");
  const title = getCueAffected
    ? working
      ? `Use ${working.combo} for Get Cue`
      : "Get Cue shortcuts are taken by another app"
    : "Some shortcuts are taken by another app";
  return {
    id: "hotkeys",
    group: "app",
    title,
    status: getCueAffected && !working ? "error" : "warn",
    detail: `Could not register: ${failed.map((entry) => entry.combo).join(", ")}.`,
    fix: working
      ? `${working.combo} is registered and works from your meeting window.`
      : "Close apps that grab global shortcuts and restart HalcyraAI. You can also use the Get Cue button.",
  };
}

function appChecks(native: NativeReport): Check[] {
  const checks: Check[] = [];
  const version = text(native.webview2_version);
  checks.push(
    version
      ? {
          id: "webview2",
          group: "app",
          title: "Microsoft Edge WebView2",
          status: "ok",
          detail: `Version ${version}.`,
        }
      : {
          id: "webview2",
          group: "app",
          title: "Microsoft Edge WebView2",
          status: "warn",
          detail: "Version could not be read.",
          fix: "Reinstall HalcyraAI; the installer installs WebView2 automatically.",
        },
  );
  if (native.single_instance_conflict) {
    checks.push({
      id: "single-instance",
      group: "app",
      title: "HalcyraAI was already running",
      status: "warn",
      detail: "A second copy was started. Only one copy can capture audio.",
      fix: "Close other HalcyraAI windows (check the system tray / Task Manager).",
    });
  }
  if (native.path_has_non_ascii) {
    checks.push({
      id: "path",
      group: "app",
      title: "Install folder has non-English characters",
      status: "info",
      detail: "Supported, but if the audio engine fails to start please send us the log.",
      action: openLogsAction,
    });
  }
  if (native.is_admin) {
    checks.push({
      id: "admin",
      group: "app",
      title: "Running as administrator",
      status: "info",
      detail:
        "Not needed. Global shortcuts will not work inside apps that run without admin rights while HalcyraAI runs elevated, and vice versa.",
    });
  }
  return checks;
}

export function computeChecks(input: CheckInputs): Check[] {
  if (!input.desktop) {
    return [
      {
        id: "browser",
        group: "app",
        title: "Browser preview",
        status: "info",
        detail:
          "You are using the web preview. Meeting-audio capture and global hotkeys need the desktop app.",
      },
    ];
  }
  const { native, service } = input;
  const macos = native?.platform === "macos" || service?.platform === "darwin";
  const platformName = macos ? "macOS" : "Windows";
  const capture = input.capture ?? native?.capture ?? null;
  const checks: Check[] = [serviceCheck(native, service), micPermissionCheck(native, service, macos)];
  if (service?.audio && typeof service.audio === "object") {
    checks.push(...audioChecks(service.audio, macos, platformName, service));
  }
  checks.push(...invisibleChecks(capture, native, macos));
  const hotkeys = hotkeyCheck(Array.isArray(native?.hotkeys) ? native.hotkeys : []);
  if (hotkeys) checks.push(hotkeys);
  if (native) checks.push(...appChecks(native));
  return checks;
}

export type OverallState = "ok" | "warn" | "error";

export function overallState(checks: Check[]): OverallState {
  if (checks.some((check) => check.status === "error")) return "error";
  if (checks.some((check) => check.status === "warn")) return "warn";
  return "ok";
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function checkSummary(checks: Check[]): string {
  const errors = checks.filter((check) => check.status === "error").length;
  const warnings = checks.filter((check) => check.status === "warn").length;
  if (errors > 0) {
    return (
      plural(errors, "problem to fix", "problems to fix") +
      (warnings > 0 ? ` · ${plural(warnings, "warning", "warnings")}` : "")
    );
  }
  if (warnings > 0) return plural(warnings, "warning", "warnings");
  return "Everything looks good";
}

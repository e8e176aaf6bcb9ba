// The shell's side of the command bridge as the UI sees it: one map from command name to its
// arguments and result, and the one list of shell events with their payloads.

export interface ServiceInfo {
  state: string;
  http_port: number;
  ws_port: number;
  token: string;
  version: string;
  protocol: number;
  mode: string;
  build: string;
  executable: string;
  log_path: string;
  restarts: number;
  pid: number;
  last_error: string;
  started_ms: number;
  ready_ms: number;
}

export interface CaptureWindowStatus {
  label: string;
  ok: boolean;
  [field: string]: unknown;
}

export interface CaptureStatus {
  requested: boolean;
  applied: boolean;
  mode: string;
  remote_session?: boolean;
  warning?: string | null;
  os_build?: number;
  windows?: CaptureWindowStatus[];
  [field: string]: unknown;
}

export interface HotkeyReport {
  action: string;
  combo: string;
  registered: boolean;
  error_code: number;
  /** Bound by the desktop's shortcut portal (a Wayland session); the user may have picked another trigger there. */
  desktop_bound?: boolean;
  /** The trigger the desktop shows for the row ("" when it names none, or when the shell grabbed the row itself). */
  desktop_trigger?: string;
}

export interface NativeDiagnostics {
  platform?: string;
  service?: ServiceInfo;
  hotkeys?: HotkeyReport[];
  capture?: CaptureStatus;
  [field: string]: unknown;
}

export interface OAuthPayload {
  code?: string;
  access_token?: string;
  refresh_token?: string;
  error?: string;
}

// How one of the page's downloads ended: `requested` is the file name the page gave it ("" when
// the download failed before the shell chose a name); `name` and `path` are where it was saved.
export type DownloadSaved =
  { requested: string; name: string; path: string } | { requested: string; error: string };

// The transcript the shell draws: each turn's texts already chosen by the page.
export interface TranscriptDocument {
  title: string;
  date_label: string;
  user_name: string | null;
  turns: { heading: string; question: string; user_text: string; screenshot: string; answer: string }[];
}

type None = Record<string, never>;

/** Every command the UI calls: its arguments and its success value. */
export interface ShellCommands {
  audio_service_info: { args: None; result: ServiceInfo };
  restart_audio_service: { args: None; result: ServiceInfo };
  run_diagnostics: { args: None; result: NativeDiagnostics };
  get_hotkey_report: { args: None; result: HotkeyReport[] };
  get_capture_status: { args: None; result: CaptureStatus };
  set_capture_exclusion: { args: { enabled: boolean }; result: CaptureStatus };
  set_window_opacity: { args: { percent: number }; result: unknown };
  capture_desktop_png: { args: None; result: string };
  move_window: { args: { dx: number; dy: number }; result: null };
  begin_window_drag: { args: None; result: null };
  set_typing_focus: { args: { enabled: boolean }; result: null };
  hide_from_taskbar: { args: None; result: null };
  open_external_url: { args: { url: string }; result: null };
  open_settings_page: { args: { page: string }; result: null };
  open_camera_settings: { args: None; result: null };
  open_log_folder: { args: None; result: string };
  close_app: { args: None; result: null };
  kill_app: { args: None; result: null };
  start_oauth_loopback: { args: { state: string }; result: string };
  wait_oauth_loopback: { args: { timeoutMs: number }; result: OAuthPayload | null };
  stop_oauth_loopback: { args: None; result: null };
  secure_session_save: { args: { data: string }; result: null };
  secure_session_load: { args: None; result: string | null };
  secure_session_clear: { args: None; result: null };
  export_transcript_pdf: {
    args: { document: TranscriptDocument; file_name: string };
    result: { requested: string; name: string; path: string };
  };
  // The shell's window operations on the page's own window.
  window_inner_size: { args: None; result: { width: number; height: number } };
  window_outer_position: { args: None; result: { x: number; y: number } };
  window_scale_factor: { args: None; result: number };
  window_set_size: { args: { width: number; height: number }; result: null };
  window_set_position: { args: { x: number; y: number }; result: null };
  window_show: { args: None; result: null };
  window_set_focusable: { args: { enabled: boolean }; result: null };
  window_set_always_on_top: { args: { enabled: boolean }; result: null };
}

export type ShellCommand = keyof ShellCommands;
export type CommandArgs<C extends ShellCommand> = ShellCommands[C]["args"];
export type CommandResult<C extends ShellCommand> = ShellCommands[C]["result"];

/** Commands whose arguments may be left out. */
export type ArgsParam<C extends ShellCommand> =
  CommandArgs<C> extends None ? [args?: None] : [args: CommandArgs<C>];

/** Every event the shell emits, with its payload. */
export interface ShellEventPayloads {
  "halcyra-close-requested": null;
  "halcyra-shortcut": string;
  "halcyra-download-saved": DownloadSaved;
  "halcyra:audio-service": ServiceInfo;
  "halcyra:capture-status": CaptureStatus;
}

export type ShellEvent = keyof ShellEventPayloads;

export const shellEventNames = [
  "halcyra-close-requested",
  "halcyra-shortcut",
  "halcyra-download-saved",
  "halcyra:audio-service",
  "halcyra:capture-status",
] as const satisfies readonly ShellEvent[];

// Where the hosted backend lives and the paths the UI calls. Base URL, public key, application
// identifier, speech endpoint and support address are build settings; the defaults point at the
// local stand-ins in dev/.

function setting(value: string | undefined, fallback: string): string {
  const trimmed = (value ?? "").trim();
  return trimmed === "" ? fallback : trimmed;
}

// The local stand-in's public key: a signed token like the hosted one, valid only for dev/backend.
const devPublicKey =
  "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpc3MiOiJoYWxjeXJhLWRldiIsInJlZiI6ImhhbGN5cmEtbG9jYWwiLCJyb2xlIjoiYW5vbiIsImlhdCI6MTc2NjE4ODgwMCwiZXhwIjoyMDgxNTQ4ODAwfQ.tBKFdZ3bPitAOmKfJoyaybdfZ4HdJszihaxiAm3H1Jg";

export const backendConfig = {
  baseUrl: setting(import.meta.env.VITE_HALCYRA_BACKEND_URL, "http://127.0.0.1:54321").replace(/\/+$/, ""),
  publicKey: setting(import.meta.env.VITE_HALCYRA_BACKEND_KEY, devPublicKey),
  appId: setting(import.meta.env.VITE_HALCYRA_APP_ID, "ai.halcyra.glass"),
  speechUrl: setting(import.meta.env.VITE_HALCYRA_SPEECH_URL, "ws://127.0.0.1:54322/transcribe-websocket"),
  supportEmail: setting(import.meta.env.VITE_HALCYRA_SUPPORT_EMAIL, "support@halcyra.invalid"),
};

export const appVersion = "6.0.0";
export const clientProtocol = "1";

export const authPaths = {
  passwordGrant: "auth/v1/token?grant_type=password",
  pkceGrant: "auth/v1/token?grant_type=pkce",
  signup: "auth/v1/signup",
  authorize: "auth/v1/authorize",
  user: "auth/v1/user",
  logout: "auth/v1/logout",
} as const;

export const functionPaths = {
  appApi: "functions/v1/app-api",
  interviewProxy: "functions/v1/interview-proxy",
  accountPrivacy: "functions/v1/account-privacy",
} as const;

export const restTables = {
  interviewSessions: "rest/v1/interview_sessions",
  userProfiles: "rest/v1/user_profiles",
  sessionFeedback: "rest/v1/session_feedback",
  clientLatencyMarks: "rest/v1/client_latency_marks",
  supportTickets: "rest/v1/support_tickets",
  ticketMessages: "rest/v1/ticket_messages",
} as const;

export const rpcPaths = {
  logTelemetryEvent: "rest/v1/rpc/log_telemetry_event",
  userCreateTicket: "rest/v1/rpc/user_create_ticket",
  ticketSendMessage: "rest/v1/rpc/ticket_send_message",
  getUnreadSupportCount: "rest/v1/rpc/get_unread_support_count",
  markTicketMessagesRead: "rest/v1/rpc/mark_ticket_messages_read",
} as const;

export const appActions = [
  "auth.refresh",
  "auth.sign_in",
  "auth.sign_up",
  "auth.me",
  "interview",
  "mode.list",
  "mode.save",
  "mode.activate",
  "mode.delete",
  "doc.quantize",
  "voice_note.transcribe",
  "session.warm",
  "session.start",
  "speech.token",
  "speech.heartbeat",
  "speech.stop",
] as const;

export type AppAction = (typeof appActions)[number];

export function backendUrl(path: string): string {
  return `${backendConfig.baseUrl}/${path.replace(/^\/+/, "")}`;
}

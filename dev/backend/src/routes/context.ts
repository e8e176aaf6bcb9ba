// What every route area gets from the server.
import type { AuthService } from "../auth/auth_service.ts";
import type { Db } from "../db/database.ts";
import type { Settings } from "../settings.ts";
import type { TelemetryStore } from "../telemetry/telemetry_store.ts";

export interface Backend {
  settings: Settings;
  db: Db;
  auth: AuthService;
  telemetry: TelemetryStore;
}

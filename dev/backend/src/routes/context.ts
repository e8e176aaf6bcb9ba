// What every route area gets from the server.
import type { AuthService } from "../auth/auth_service.ts";
import type { Database } from "../db/database.ts";
import type { Catalogue } from "../rest/catalogue.ts";
import type { Settings } from "../settings.ts";

export interface Backend {
  settings: Settings;
  db: Database;
  auth: AuthService;
  /** The public tables, columns and functions the REST layer may name. */
  catalogue: Catalogue;
}

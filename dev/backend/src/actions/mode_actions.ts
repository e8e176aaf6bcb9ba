// "mode.*" actions: the caller's interview modes, stored in interview_modes
// and read and written under the caller's row security.
import type { Sql } from "../db/database.ts";
import { asCaller } from "../rest/caller.ts";
import type { ActionCall, ActionTable } from "./action_table.ts";
import { ActionFailure } from "./envelope.ts";

const ANSWER_STYLES = new Set(["natural", "concise", "structured", "star"]);
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const COLUMNS = "id, name, behavior_prompt, answer_style, sources, is_active, created_at, updated_at";

interface ModeRow {
  [column: string]: unknown;
  id: string;
  name: string;
  behavior_prompt: string;
  answer_style: string;
  sources: unknown[];
  is_active: boolean;
  created_at: string;
  updated_at: string;
}

interface Source {
  name: string;
  filename: string;
  description: string;
  use_when: string;
  kind: string;
  content: string;
  text: string;
}

/** The record clients read: the behaviour text under both of its names. */
function toMode(row: ModeRow) {
  return {
    id: row.id,
    name: row.name,
    prompt: row.behavior_prompt,
    behavior_prompt: row.behavior_prompt,
    answer_style: row.answer_style,
    sources: row.sources,
    is_active: row.is_active,
    created_at: row.created_at,
    updated_at: row.updated_at,
  };
}

function text(value: unknown, max: number): string {
  return typeof value === "string" ? value.slice(0, max) : "";
}

function sources(value: unknown): Source[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) throw new ActionFailure(400, "invalid_sources", "sources must be a list");
  return value.map((item, index) => {
    if (typeof item !== "object" || item === null)
      throw new ActionFailure(400, "invalid_sources", `source ${index + 1} is not an object`);
    const source = item as Record<string, unknown>;
    const content = text(source.content, 1_000_000) || text(source.text, 1_000_000);
    const name = text(source.name, 120) || text(source.filename, 120) || "file";
    const description = text(source.description, 1000) || text(source.use_when, 1000);
    return {
      name,
      filename: text(source.filename, 255) || name,
      description,
      use_when: text(source.use_when, 1000) || description,
      kind: text(source.kind, 40) || "file",
      content,
      text: content,
    };
  });
}

function modeId(body: Record<string, unknown>): string {
  const id = body.id;
  if (typeof id !== "string" || !UUID.test(id))
    throw new ActionFailure(400, "invalid_mode_id", "A saved mode's id is required");
  return id;
}

const notFound = () => new ActionFailure(404, "mode_not_found", "That mode does not exist.");

async function deactivateOthers(tx: Sql, except: string | null): Promise<void> {
  await tx.query(
    "UPDATE public.interview_modes SET is_active = false, updated_at = now() WHERE is_active AND id IS DISTINCT FROM $1::uuid",
    [except],
  );
}

function asUser<T>(call: ActionCall, work: (tx: Sql) => Promise<T>): Promise<T> {
  return asCaller(call.backend.db, call.caller!, work);
}

async function list(call: ActionCall) {
  const { rows } = await asUser(call, (tx) =>
    tx.query<ModeRow>(`SELECT ${COLUMNS} FROM public.interview_modes ORDER BY created_at, id`),
  );
  const modes = rows.map(toMode);
  return { modes, active_mode: modes.find((mode) => mode.is_active) ?? null };
}

async function save(call: ActionCall) {
  const { body } = call;
  const name = text(body.name, 1000).trim();
  if (name === "") throw new ActionFailure(400, "invalid_mode_name", "Please enter a mode name.");
  if (name.length > 120)
    throw new ActionFailure(400, "invalid_mode_name", "A mode name has at most 120 characters.");
  const answer_style =
    body.answer_style === undefined || body.answer_style === null ? "natural" : body.answer_style;
  if (typeof answer_style !== "string" || !ANSWER_STYLES.has(answer_style)) {
    throw new ActionFailure(400, "invalid_answer_style", `Unknown answer style: ${String(answer_style)}`);
  }
  const fields = [
    name,
    text(body.behavior_prompt, 100_000).trim() || text(body.prompt, 100_000).trim(),
    answer_style,
    JSON.stringify(sources(body.sources)),
    body.is_active === true,
  ];
  const id = typeof body.id === "string" && UUID.test(body.id) ? body.id : null;
  const row = await asUser(call, async (tx) => {
    if (body.is_active === true) await deactivateOthers(tx, id);
    const { rows } = id
      ? await tx.query<ModeRow>(
          `UPDATE public.interview_modes SET name = $1, behavior_prompt = $2, answer_style = $3, sources = $4::jsonb,
             is_active = $5, updated_at = now() WHERE id = $6 RETURNING ${COLUMNS}`,
          [...fields, id],
        )
      : await tx.query<ModeRow>(
          `INSERT INTO public.interview_modes (name, behavior_prompt, answer_style, sources, is_active)
           VALUES ($1, $2, $3, $4::jsonb, $5) RETURNING ${COLUMNS}`,
          fields,
        );
    if (!rows[0]) throw notFound();
    return rows[0];
  });
  return { mode: toMode(row) };
}

async function activate(call: ActionCall) {
  if (call.body.id === "default") {
    await asUser(call, (tx) => deactivateOthers(tx, null));
    return { mode: null };
  }
  const id = modeId(call.body);
  const row = await asUser(call, async (tx) => {
    await deactivateOthers(tx, id);
    const { rows } = await tx.query<ModeRow>(
      `UPDATE public.interview_modes SET is_active = true, updated_at = now() WHERE id = $1 RETURNING ${COLUMNS}`,
      [id],
    );
    if (!rows[0]) throw notFound();
    return rows[0];
  });
  return { mode: toMode(row) };
}

async function remove(call: ActionCall) {
  const id = modeId(call.body);
  const { affected } = await asUser(call, (tx) =>
    tx.query("DELETE FROM public.interview_modes WHERE id = $1", [id]),
  );
  if (affected === 0) throw notFound();
  return { deleted: true, id };
}

export const MODE_ACTIONS: ActionTable = {
  "mode.list": { signed_in: true, run: list },
  "mode.save": { signed_in: true, run: save },
  "mode.activate": { signed_in: true, run: activate },
  "mode.delete": { signed_in: true, run: remove },
};

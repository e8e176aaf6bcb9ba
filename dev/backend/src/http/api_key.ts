// Every call carries the project's public key, as header `apikey` or, where a
// header cannot be set (browser navigation, WebSocket), as query `apikey`.
import { timingSafeEqual } from "node:crypto";
import { header, json, type Reply, type RequestContext } from "./reply.ts";

export function sameSecret(given: string, expected: string): boolean {
  const a = Buffer.from(given);
  const b = Buffer.from(expected);
  return a.length === b.length && timingSafeEqual(a, b);
}

/** Null when the key is the project's public or service key, else the gateway's refusal. */
export function checkApiKey(ctx: RequestContext, keys: { anon_key: string; service_key: string }): Reply | null {
  const given = header(ctx, "apikey") ?? ctx.url.searchParams.get("apikey") ?? undefined;
  if (given === undefined || given === "") {
    return json(401, {
      message: "No API key found in request",
      hint: "No `apikey` request header or url param was found.",
    });
  }
  if (!sameSecret(given, keys.anon_key) && !sameSecret(given, keys.service_key)) {
    return json(401, { message: "Invalid API key", hint: "Double check your Supabase `anon` or `service_role` API key." });
  }
  return null;
}

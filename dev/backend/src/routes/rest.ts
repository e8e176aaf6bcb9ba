// Tables under /rest/v1/<table>. None is served yet; unknown tables get the
// REST layer's own not-found answer.
import { checkApiKey } from "../http/api_key.ts";
import type { Reply, RequestContext } from "../http/reply.ts";
import type { Backend } from "./context.ts";
import { postgrestError } from "./postgrest.ts";

export const REST_PREFIX = "/rest/v1/";

export function handleRest(ctx: RequestContext, backend: Backend): Reply {
  const refused = checkApiKey(ctx, backend.settings.anon_key);
  if (refused) return refused;
  const table = ctx.url.pathname.slice(REST_PREFIX.length);
  return postgrestError(404, "PGRST205", `Could not find the table 'public.${table}' in the schema cache`);
}

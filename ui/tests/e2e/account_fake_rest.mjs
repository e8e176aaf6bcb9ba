// Until the backend stand-in serves the tables, procedures and mode actions, the account
// flows reach this in-test fake through Playwright routes. Rows are kept per user, found from
// the access token's `sub` claim, the way row security keys them in the hosted backend.
function userOf(request) {
  const bearer = (request.headers().authorization ?? "").replace(/^Bearer /, "");
  try {
    return JSON.parse(Buffer.from(bearer.split(".")[1], "base64url").toString()).sub ?? null;
  } catch {
    return null;
  }
}

export function createFakeRest() {
  const rows = { profiles: new Map(), modes: new Map(), tickets: [], messages: [], feedback: [] };
  const json = (route, status, body) =>
    route.fulfill({
      status,
      contentType: "application/json",
      body: body === undefined ? "" : JSON.stringify(body),
    });

  async function handle(route) {
    const request = route.request();
    const url = new URL(request.url());
    const path = url.pathname.replace(/^\/+/, "");
    const user = userOf(request);
    const body = request.postData() ? JSON.parse(request.postData()) : null;
    if (path === "functions/v1/app-api") {
      const action = request.headers()["x-app-action"];
      if (!action?.startsWith("mode.")) return route.fallback();
      const list = rows.modes.get(user) ?? [];
      rows.modes.set(user, list);
      if (action === "mode.list") return json(route, 200, { ok: true, data: { modes: list } });
      if (action === "mode.save") {
        const mode = { ...body, id: body.id ?? crypto.randomUUID() };
        for (const old of list) if (mode.is_active) old.is_active = false;
        const at = list.findIndex((old) => old.id === mode.id);
        if (at >= 0) list[at] = mode;
        else list.push(mode);
        return json(route, 200, { ok: true, data: { mode } });
      }
      return json(route, 200, { ok: true, data: {} });
    }
    if (path === "rest/v1/user_profiles") {
      if (request.method() === "GET") {
        const row = rows.profiles.get(user);
        return json(route, 200, row ? [row] : []);
      }
      rows.profiles.set(user, { ...(rows.profiles.get(user) ?? {}), ...body, user_id: user });
      return json(route, 201, [rows.profiles.get(user)]);
    }
    if (path === "rest/v1/support_tickets") {
      return json(route, 200, rows.tickets.filter((ticket) => ticket.user_id === user).reverse());
    }
    if (path === "rest/v1/ticket_messages") {
      const id = url.searchParams.get("ticket_id")?.replace(/^eq\./, "");
      return json(
        route,
        200,
        rows.messages.filter((message) => message.ticket_id === id && message.user_id === user),
      );
    }
    if (path === "rest/v1/rpc/user_create_ticket") {
      const now = new Date().toISOString();
      const ticket = {
        id: crypto.randomUUID(),
        ticket_number: rows.tickets.length + 1,
        user_id: user,
        subject: body.p_subject,
        category: body.p_category,
        priority: body.p_priority,
        status: "open",
        created_at: now,
        updated_at: now,
      };
      rows.tickets.push(ticket);
      if (body.p_message) {
        rows.messages.push({
          id: crypto.randomUUID(),
          ticket_id: ticket.id,
          user_id: user,
          sender_role: "user",
          message: body.p_message,
          attachments: body.p_attachments,
          created_at: now,
        });
      }
      return json(route, 200, { ok: true, ticket_id: ticket.id, ticket_number: ticket.ticket_number });
    }
    if (path === "rest/v1/rpc/get_unread_support_count") return json(route, 200, 0);
    if (path.startsWith("rest/v1/rpc/")) return json(route, 200, { ok: true });
    if (path === "rest/v1/session_feedback") {
      const duplicate = rows.feedback.some(
        (row) => row.user_id === user && row.session_id === body.session_id,
      );
      if (duplicate) return json(route, 409, { code: "23505", message: "duplicate key value" });
      rows.feedback.push({ ...body, user_id: user });
      return json(route, 201);
    }
    return route.fallback();
  }

  return { rows, handle };
}

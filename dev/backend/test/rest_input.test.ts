// Bad input to the REST layer: values that look like SQL stay data, and
// unknown names, bad operators and bad bodies get a 4xx in the layer's
// shape, with the database unchanged.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, test } from "node:test";
import { MAX_BODY_BYTES } from "../src/http/reply.ts";
import { DEV_ANON_KEY } from "../src/settings.ts";
import { call, startInProcess, uniqueEmail, type InProcessBackend } from "./support/backend_process.ts";

describe("REST input", () => {
  let backend: InProcessBackend;
  let token = "";
  let user_id = "";
  const session_id = randomUUID();

  before(async () => {
    backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" });
    const answer = await call(backend.url, "/auth/v1/signup", {
      body: { email: uniqueEmail("input"), password: "secret1" },
    });
    token = answer.body.access_token;
    user_id = answer.body.user.id;
    const saved = await call(backend.url, "/rest/v1/interview_sessions", {
      body: { id: session_id, turns: [], title: "O'Brien; DROP TABLE x" },
      token,
    });
    assert.equal(saved.status, 201);
  });
  after(() => backend.stop());

  const snapshot = async () =>
    (
      await backend.db.query(
        "SELECT (SELECT count(*) FROM public.interview_sessions)::int AS sessions, (SELECT count(*) FROM auth.users)::int AS users, (SELECT string_agg(title, ',') FROM public.interview_sessions) AS titles",
      )
    ).rows[0];

  test("filter values that look like SQL are compared as data", async () => {
    const before_state = await snapshot();
    const values = [
      "'; DELETE FROM interview_sessions; --",
      "x' OR '1'='1",
      "O'Brien; DROP TABLE x",
      "%",
      "(1,2)",
      '"quoted"',
    ];
    for (const value of values) {
      const answer = await call(
        backend.url,
        `/rest/v1/interview_sessions?title=eq.${encodeURIComponent(value)}&select=title`,
        { token },
      );
      assert.equal(answer.status, 200, value);
      assert.deepEqual(answer.body, value === "O'Brien; DROP TABLE x" ? [{ title: value }] : [], value);
    }
    const like = await call(
      backend.url,
      `/rest/v1/interview_sessions?title=like.${encodeURIComponent("O'Brien;*")}&select=id`,
      { token },
    );
    assert.deepEqual(like.body, [{ id: session_id }]);
    const listed = await call(
      backend.url,
      `/rest/v1/interview_sessions?id=in.(${session_id},"') OR TRUE --")&select=id`,
      { token },
    );
    assert.equal(listed.status, 400, "a list item that is no uuid is the database's type error");
    assert.equal(listed.body.code, "22P02");
    const grouped = await call(
      backend.url,
      `/rest/v1/interview_sessions?or=(title.eq.nope,id.eq.${session_id})&select=id`,
      { token },
    );
    assert.deepEqual(grouped.body, [{ id: session_id }]);
    assert.deepEqual(await snapshot(), before_state);
  });

  test("unknown names, bad operators and bad bodies are 4xx in the layer's shape", async () => {
    const before_state = await snapshot();
    const big = JSON.stringify({ id: randomUUID(), turns: [{ text: "x".repeat(MAX_BODY_BYTES) }] });
    const cases: {
      name: string;
      path: string;
      method?: string;
      raw?: string;
      body?: unknown;
      status: number;
      code: string;
    }[] = [
      { name: "unknown table", path: "/rest/v1/no_such_table", status: 404, code: "PGRST205" },
      { name: "table outside public", path: "/rest/v1/auth.users", status: 404, code: "PGRST205" },
      {
        name: "unknown filter column",
        path: "/rest/v1/interview_sessions?nope=eq.1",
        status: 400,
        code: "42703",
      },
      {
        name: "unknown select column",
        path: "/rest/v1/interview_sessions?select=id,password_hash",
        status: 400,
        code: "42703",
      },
      {
        name: "quoted identifier trick",
        path: `/rest/v1/interview_sessions?select=${encodeURIComponent('"id" FROM auth.users --')}`,
        status: 400,
        code: "42703",
      },
      {
        name: "unknown order column",
        path: "/rest/v1/interview_sessions?order=nope.desc",
        status: 400,
        code: "42703",
      },
      {
        name: "bad operator",
        path: "/rest/v1/interview_sessions?title=sql.1",
        status: 400,
        code: "PGRST100",
      },
      {
        name: "operator without value",
        path: "/rest/v1/interview_sessions?title=eq",
        status: 400,
        code: "PGRST100",
      },
      {
        name: "bad is value",
        path: "/rest/v1/interview_sessions?title=is.maybe",
        status: 400,
        code: "PGRST100",
      },
      { name: "bad limit", path: "/rest/v1/interview_sessions?limit=1;DROP", status: 400, code: "PGRST100" },
      {
        name: "wrong value type",
        path: "/rest/v1/interview_sessions?id=eq.not-a-uuid",
        status: 400,
        code: "22P02",
      },
      {
        name: "body not JSON",
        path: "/rest/v1/interview_sessions",
        method: "POST",
        raw: "{not json",
        status: 400,
        code: "PGRST102",
      },
      {
        name: "body a number",
        path: "/rest/v1/interview_sessions",
        method: "POST",
        raw: "42",
        status: 400,
        code: "PGRST102",
      },
      {
        name: "unknown body column",
        path: "/rest/v1/interview_sessions",
        body: { id: randomUUID(), evil: 1 },
        status: 400,
        code: "PGRST204",
      },
      {
        name: "body over the limit",
        path: "/rest/v1/interview_sessions",
        method: "POST",
        raw: big,
        status: 413,
        code: "PGRST413",
      },
      {
        name: "unknown function",
        path: "/rest/v1/rpc/pg_sleep",
        body: { seconds: 1 },
        status: 404,
        code: "PGRST202",
      },
      {
        name: "rpc body not JSON",
        path: "/rest/v1/rpc/get_unread_support_count",
        method: "POST",
        raw: "[oops",
        status: 400,
        code: "PGRST102",
      },
    ];
    for (const c of cases) {
      let answer;
      if (c.raw !== undefined) {
        const response = await fetch(backend.url + c.path, {
          method: c.method,
          headers: {
            apikey: DEV_ANON_KEY,
            authorization: `Bearer ${token}`,
            "content-type": "application/json",
          },
          body: c.raw,
        });
        answer = { status: response.status, body: await response.json() };
      } else {
        answer = await call(backend.url, c.path, { body: c.body, token });
      }
      assert.equal(answer.status, c.status, `${c.name}: ${JSON.stringify(answer.body)}`);
      assert.equal(answer.body.code, c.code, c.name);
      assert.deepEqual(Object.keys(answer.body).sort(), ["code", "details", "hint", "message"], c.name);
    }
    assert.deepEqual(await snapshot(), before_state);
    assert.equal(user_id.length, 36);
  });

  test("a single-object request that matches several rows is refused and changes nothing", async () => {
    const other = randomUUID();
    await call(backend.url, "/rest/v1/interview_sessions", {
      body: { id: other, turns: [], title: "second" },
      token,
    });
    const answer = await call(backend.url, "/rest/v1/interview_sessions?status=eq.active", {
      method: "PATCH",
      body: { title: "renamed" },
      token,
      headers: { accept: "application/vnd.pgrst.object+json", prefer: "return=representation" },
    });
    assert.equal(answer.status, 406);
    assert.equal(answer.body.code, "PGRST116");
    const titles = await backend.db.query(
      "SELECT title FROM public.interview_sessions WHERE title = 'renamed'",
    );
    assert.equal(titles.rows.length, 0, "the update was rolled back");
  });
});

// Support and account deletion in Debian's Chromium against the backend stand-in itself: its
// procedures, row security and realtime channels, with replies from its admin command.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { join } from "node:path";
import { describe, it } from "node:test";
import { promisify } from "node:util";
import { anonKey, flowSuite, queryTable, serviceKey, signedInPage, uiDir, useStandIns } from "./harness.mjs";
import { openSettingsRow } from "./settings_steps.mjs";

const run = promisify(execFile);
const backendDir = join(uiDir, "..", "dev", "backend");
const suite = flowSuite();
const stands = useStandIns(suite);

// Reads with the service key, which sees every row whatever row security says.
function serviceRows(table, query) {
  return queryTable(stands.backend.url, table, query);
}

function adminReply(ticketId, text) {
  return run("npm", ["--prefix", backendDir, "run", "--silent", "admin", "--", "reply", ticketId, text], {
    env: { ...process.env, HALCYRA_DEV_BACKEND_URL: stands.backend.url },
  });
}

// Support staff typing: a realtime connection of its own with the service key.
async function adminTyping(page, ticketId, isTyping) {
  await page.evaluate(
    async ({ url, key, topic, isTyping }) => {
      const socket = new WebSocket(
        `${url.replace(/^http/, "ws")}/realtime/v1/websocket?apikey=${key}&vsn=1.0.0`,
      );
      await new Promise((done, fail) => {
        socket.onopen = done;
        socket.onerror = fail;
      });
      const joined = new Promise((done) => {
        socket.onmessage = (event) => {
          const frame = JSON.parse(event.data);
          if (frame.event === "phx_reply" && frame.ref === "1") done();
        };
      });
      socket.send(
        JSON.stringify({
          topic,
          event: "phx_join",
          ref: "1",
          join_ref: "1",
          payload: {
            config: { broadcast: { self: false }, presence: { key: "" }, postgres_changes: [] },
            access_token: key,
          },
        }),
      );
      await joined;
      socket.send(
        JSON.stringify({
          topic,
          event: "broadcast",
          ref: "2",
          join_ref: "1",
          payload: { type: "broadcast", event: "typing", payload: { senderRole: "admin", isTyping } },
        }),
      );
      await new Promise((done) => setTimeout(done, 200));
      socket.close();
    },
    { url: stands.backend.url, key: serviceKey(), topic: `realtime:ticket-room:${ticketId}`, isTyping },
  );
}

describe("support against the stand-in", suite, () => {
  it("a reply from support counts on the badge, appears once in the open thread, with typing shown and cleared", async () => {
    const { context, page, email } = await signedInPage(stands, { label: "support" });
    const staff = await context.newPage();
    await staff.goto(`${stands.site.url}/`);

    await openSettingsRow(page, "Account", /^Support & Helpdesk Tickets/);
    await page.getByText("No Tickets Opened").waitFor();
    await page.getByRole("button", { name: "Raise a Ticket Now" }).click();
    await page.getByPlaceholder(/Audio latency during system design/).fill("Captions stop after ten minutes");
    await page.getByPlaceholder(/Provide as much context/).fill("On a long call");
    // A 4000 x 3000 screenshot goes along as a 1200 x 900 JPEG.
    await page.evaluate(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = 4000;
      canvas.height = 3000;
      const context = canvas.getContext("2d");
      context.fillStyle = "#3366cc";
      context.fillRect(0, 0, 4000, 3000);
      const blob = await new Promise((done) => canvas.toBlob(done, "image/png"));
      const files = new DataTransfer();
      files.items.add(new File([blob], "screen.png", { type: "image/png" }));
      const input = document.querySelector('[data-testid="support-image-input"]');
      input.files = files.files;
      input.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await page.getByAltText("screen.png").waitFor();
    await page.getByRole("button", { name: "Submit Ticket" }).click();
    await page.getByText(/Ticket #\d+/).waitFor();
    const [ticket] = await serviceRows("support_tickets", "select=id,user_email,subject");
    assert.equal(ticket.user_email, email);
    const [first] = await serviceRows("ticket_messages", `select=attachments&ticket_id=eq.${ticket.id}`);
    const image = first.attachments[0];
    assert.equal(image.name, "screen.png");
    assert.match(image.url, /^data:image\/jpeg;base64,/);
    const size = await page.evaluate(async (url) => {
      const picture = new Image();
      picture.src = url;
      await picture.decode();
      return [picture.naturalWidth, picture.naturalHeight];
    }, image.url);
    assert.deepEqual(size, [1200, 900]);

    // Closed dialog: the header's channel counts the reply on the badge.
    await page.getByRole("button", { name: "Close" }).click();
    await adminReply(ticket.id, "We are looking into it");
    await page.getByTestId("support-unread-badge").getByText("1").waitFor();

    // Opening the ticket reads it: the badge clears and the messages are marked read.
    await openSettingsRow(page, "Account", /^Support & Helpdesk Tickets/);
    await page.getByTestId("support-ticket-row").click();
    await page.getByText("We are looking into it").waitFor();
    await page.getByTestId("support-unread-badge").waitFor({ state: "detached" });

    // A reply while the thread is open appears once, live.
    await adminTyping(staff, ticket.id, true);
    await page.getByTestId("support-typing").waitFor();
    await adminTyping(staff, ticket.id, false);
    await page.getByTestId("support-typing").waitFor({ state: "detached" });
    await adminReply(ticket.id, "Fixed in the next build");
    await page.getByText("Fixed in the next build").waitFor();
    await page.waitForTimeout(500);
    assert.equal(await page.getByText("Fixed in the next build").count(), 1);
    assert.equal(await page.getByTestId("support-message").count(), 3);
    await page.waitForTimeout(500);
    assert.equal(await page.getByTestId("support-unread-badge").count(), 0);
    const replies = await serviceRows(
      "ticket_messages",
      `select=id,read_at&ticket_id=eq.${ticket.id}&sender_role=eq.admin`,
    );
    assert.equal(replies.length, 2);
    assert.ok(
      replies.every((row) => row.read_at !== null),
      JSON.stringify(replies),
    );
    await context.close();
  });

  it("deleting the account removes every row it owned", async () => {
    const { context, page, email } = await signedInPage(stands, { label: "delete" });
    const uid = await page.evaluate(() => JSON.parse(localStorage.getItem("halcyraai.user")).id);

    await openSettingsRow(page, "Account", /^Profile/);
    await page.getByRole("button", { name: "Edit" }).click();
    await page.getByLabel("Full Name").fill("To Be Deleted");
    await page.getByRole("button", { name: "Save Changes" }).click();
    await page.getByTestId("account-display-name").getByText("To Be Deleted").waitFor();
    await page.getByRole("button", { name: "Close", exact: true }).click();
    await openSettingsRow(page, "Account", /^Support & Helpdesk Tickets/);
    await page.getByRole("button", { name: "Raise a Ticket Now" }).click();
    await page.getByPlaceholder(/Audio latency during system design/).fill("Please remove me");
    await page.getByPlaceholder(/Provide as much context/).fill("Thanks");
    await page.getByRole("button", { name: "Submit Ticket" }).click();
    await page.getByText(/Ticket #\d+/).waitFor();
    await page.getByRole("button", { name: "Close" }).click();
    assert.equal((await serviceRows("user_profiles", `user_id=eq.${uid}`)).length, 1);
    assert.equal((await serviceRows("support_tickets", `user_id=eq.${uid}`)).length, 1);

    await openSettingsRow(page, "Account", /^Profile/);
    await page.getByRole("button", { name: "Delete my account" }).click();
    await page.getByLabel("Account deletion confirmation").fill("DELETE");
    await page.getByRole("button", { name: "Permanently delete account" }).click();
    await page.getByRole("button", { name: "Sign in with email" }).waitFor();

    for (const table of [
      "user_profiles",
      "support_tickets",
      "ticket_messages",
      "session_feedback",
      "interview_sessions",
    ]) {
      assert.deepEqual(await serviceRows(table, `user_id=eq.${uid}`), [], table);
    }
    const again = await fetch(`${stands.backend.url}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { apikey: anonKey, "content-type": "application/json" },
      body: JSON.stringify({ email, password: "secret-pass" }),
    });
    assert.ok(again.status >= 400, `signing in again answered ${again.status}`);
    await context.close();
  });
});

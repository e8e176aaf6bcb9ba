// Links out of the overlay in the real shell: the support address opens the mail program and a
// support attachment's link the browser, through the opener on PATH (here one that records its
// arguments); an image attachment is saved to the download folder.
import assert from "node:assert/strict";
import fs from "node:fs";
import { after, before, describe, test } from "node:test";

import { waitFor } from "../lib/app.mjs";
import { press } from "../lib/overlay_helpers.mjs";
import { button, click, row, startSignedIn, startSite, tab, waitForText } from "../lib/signed_in.mjs";

describe("links out of the overlay", () => {
  let site;
  let app;
  let user;
  before(async () => {
    site = await startSite();
    user = await site.createUser("links");
    app = await startSignedIn(site, user);
    // A new account opens on the questionnaire and then the guide.
    await click(app, button("Skip for now"));
    await waitForText(app, "Step 1 of 3");
    await press(app, "Escape");
  });
  after(async () => {
    await app?.stop();
    await site?.stop();
  });

  const opened = (prefix) =>
    app.opened().find((entry) => entry.program === "xdg-open" && entry.args.startsWith(prefix))?.args ?? null;

  test("the support address opens the mail program", async () => {
    await click(app, button("Settings"));
    await click(app, tab("Help"));
    const href = await app.session.execute('return document.querySelector("a[href^=\'mailto:\']").href');
    assert.match(href, /^mailto:[^@\s]+@[^@\s]+$/);
    await click(app, `//a[starts-with(@href, "mailto:")]`);
    assert.equal(await waitFor(() => opened("mailto:"), { what: "the mail address handed to the opener" }), href);
    assert.equal(await app.session.url().then((u) => new URL(u).protocol), "http:", "the overlay stayed on the app");
    await press(app, "Escape");
  });

  test("a support attachment's link opens the browser and an image is saved as a download", async () => {
    const token = await fetch(`${site.backend.url}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { apikey: site.anonKey, "content-type": "application/json" },
      body: JSON.stringify(user),
    }).then((r) => r.json());
    const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 4, 0xff, 0xd9]);
    const created = await fetch(`${site.backend.url}/rest/v1/rpc/user_create_ticket`, {
      method: "POST",
      headers: {
        apikey: site.anonKey,
        authorization: `Bearer ${token.access_token}`,
        "content-type": "application/json",
      },
      body: JSON.stringify({
        p_subject: "Attachments travel",
        p_message: "See the files",
        p_category: "general",
        p_priority: "low",
        p_attachments: [
          { type: "image", url: `data:image/jpeg;base64,${jpeg.toString("base64")}`, name: "shot.png" },
          { type: "video_link", url: "https://files.example/notes", name: "Video Link" },
        ],
      }),
    });
    assert.equal(created.status, 200, await created.clone().text());

    await app.recordEvents("halcyra-download-saved");
    await click(app, button("Settings"));
    await click(app, tab("Account"));
    await click(app, row("Support & Helpdesk Tickets"));
    await click(app, `//button[contains(normalize-space(), "Attachments travel")]`);
    await waitForText(app, "See the files");

    await click(app, `//a[@data-testid="attachment-link"]`);
    assert.equal(
      await waitFor(() => opened("https://"), { what: "the attachment link handed to the opener" }),
      "https://files.example/notes",
    );

    await click(app, button("Download"));
    const [saved] = await waitFor(async () => {
      const events = await app.events("halcyra-download-saved");
      return events.length > 0 ? events : null;
    }, { what: "the saved attachment" });
    assert.equal(saved.requested, "shot.jpg");
    assert.deepEqual(fs.readFileSync(saved.path), jpeg);
    await click(app, button("Close"));
  });
});

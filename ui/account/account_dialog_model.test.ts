import { beforeEach, describe, expect, it } from "vitest";
import { installFakeBackend, tokenWith } from "../core/testing/fake_backend";
import { deleteAccount, displayName, profileFields, profileSummary } from "./account_dialog_model";

const privacy = "functions/v1/account-privacy";

beforeEach(() => localStorage.clear());

describe("account dialog", () => {
  it.each([
    [{ full_name: "Ada" }, { user_metadata: { full_name: "Meta" } }, "Ada"],
    [null, { user_metadata: { full_name: "Meta" } }, "Meta"],
    [null, { user_metadata: { name: "Nick" } }, "Nick"],
    [null, null, "Member"],
  ])("display name of %j and %j is %s", (profile, user, name) => {
    expect(displayName(profile, user)).toBe(name);
  });

  it("summarises the profile with its defaults", () => {
    expect(profileSummary({ primary_goal: "system_design", age: 30 })).toEqual([
      { label: "Target Role", value: "Software Engineer" },
      { label: "Experience", value: "Professional" },
      { label: "Primary Interview Focus", value: "SYSTEM DESIGN" },
      { label: "Age", value: "30" },
    ]);
  });

  it("saves a whole-number age or null and keeps the primary goal", () => {
    const form = {
      fullName: " Ada ",
      age: "3.5",
      dateOfBirth: "",
      targetRole: " SRE ",
      experienceLevel: "Senior Engineer (5-8 yrs)",
    };
    expect(profileFields(form, { primary_goal: "coding" })).toEqual({
      full_name: "Ada",
      age: null,
      date_of_birth: null,
      primary_goal: "coding",
      target_role: "SRE",
      experience_level: "Senior Engineer (5-8 yrs)",
    });
  });
});

describe("account deletion", () => {
  it("refreshes an expired session before sending the confirmed request", async () => {
    localStorage.setItem("halcyraai.access_token", "old");
    localStorage.setItem("halcyraai.refresh_token", "r1");
    localStorage.setItem("halcyraai.expires_at", String(Math.floor(Date.now() / 1000) + 5));
    const fresh = tokenWith({ sub: "u1" });
    const backend = installFakeBackend({
      "functions/v1/app-api": () => ({
        status: 200,
        body: { ok: true, data: { access_token: fresh, expires_in: 3600 } },
      }),
      [privacy]: () => ({ status: 200, body: { ok: true } }),
    });
    await deleteAccount("a@example.com");
    const sent = backend.requestsTo(privacy)[0];
    expect(sent?.headers.Authorization).toBe(`Bearer ${fresh}`);
    expect(sent?.body).toEqual({ action: "delete", email: "a@example.com", confirmation: "DELETE" });
  });

  it.each([
    [{ status: 200, body: { ok: false } }, "Could not delete the account. Please retry."],
    [{ status: 403, body: { error: "Email does not match" } }, "Email does not match"],
  ])("raises for %j", async (answer, text) => {
    localStorage.setItem(
      "halcyraai.access_token",
      tokenWith({ sub: "u1", exp: Math.floor(Date.now() / 1000) + 3600 }),
    );
    installFakeBackend({ [privacy]: () => answer });
    await expect(deleteAccount("a@example.com")).rejects.toThrow(text);
  });

  it("needs a signed-in user", async () => {
    await expect(deleteAccount("a@example.com")).rejects.toThrow(
      "Please sign in again before deleting your account.",
    );
  });
});

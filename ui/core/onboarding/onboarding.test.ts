import { beforeEach, describe, expect, it, vi } from "vitest";
import { setTokens, writeStoredUser } from "../../account/backend/token_store";
import { installFakeBackend, tokenWith } from "../testing/fake_backend";
import { decideOnboarding, type OnboardingFacts } from "./onboarding_decision";
import {
  guideDone,
  markGuideDone,
  readResearchAnswers,
  researchExportText,
  writeResearchAnswers,
} from "./onboarding_marks";
import { draftFromProfile, profileFields } from "./questionnaire_model";
import { cachedProfile, loadProfile, profileSaveErrors, saveProfile } from "../../account/user_profile";

describe("what introduces itself at start", () => {
  const facts: OnboardingFacts = {
    profile: null,
    signedIn: true,
    unsuffixedProfileCached: false,
    guideDone: false,
    compact: false,
    skipPending: false,
  };
  it.each([
    ["a new user without a profile row", {}, "questionnaire"],
    ["a profile not yet onboarded", { profile: { onboarding_completed: false } }, "questionnaire"],
    ["onboarded, guide not done", { profile: { onboarding_completed: true } }, "quick-guide"],
    ["onboarded and guide done", { profile: { onboarding_completed: true }, guideDone: true }, "nothing"],
    [
      "onboarded, guide not done, collapsed",
      { profile: { onboarding_completed: true }, compact: true },
      "nothing",
    ],
    ["a profile without the flag", { profile: { full_name: "Ana" } }, "quick-guide"],
    ["no profile, an old cache on this device", { unsuffixedProfileCached: true }, "quick-guide"],
    ["no profile, signed out", { signedIn: false }, "quick-guide"],
    ["no profile, signed out, guide done", { signedIn: false, guideDone: true }, "nothing"],
    [
      "a skip not yet saved, the row still not onboarded",
      { profile: { onboarding_completed: false }, skipPending: true },
      "quick-guide",
    ],
    ["a skip not yet saved, no row yet", { skipPending: true }, "quick-guide"],
  ] as const)("%s", (_name, patch, start) => {
    expect(decideOnboarding({ ...facts, ...patch })).toBe(start);
  });
});

describe("the questionnaire's profile", () => {
  it.each([
    ["a trimmed name", { name: "  Ana  " }, "", { full_name: "Ana" }],
    ["the initial name when empty", { name: " " }, "Ana Lima", { full_name: "Ana Lima" }],
    ["Member when nothing is known", { name: "" }, "", { full_name: "Member" }],
    ["an age in range", { age: "34" }, "", { age: 34 }],
    ["an age out of range", { age: "12" }, "", { age: null }],
    ["no date of birth", { dateOfBirth: "" }, "", { date_of_birth: null }],
    ["a trimmed role", { role: "  Staff engineer " }, "", { target_role: "Staff engineer" }],
  ] as const)("%s", (_name, patch, initialName, expected) => {
    const draft = { ...draftFromProfile(null, ""), ...patch };
    expect(profileFields(draft, initialName)).toMatchObject(expected);
  });

  it("starts from the defaults", () => {
    expect(draftFromProfile(null, "Ana")).toEqual({
      name: "Ana",
      age: "",
      dateOfBirth: "",
      goal: "general",
      role: "",
      experience: "Student / Entry-level (0-1 yr)",
    });
  });
});

describe("marks and answers on this device", () => {
  beforeEach(() => localStorage.clear());
  it("exports the default answers, without completedAt, before any save", () => {
    expect(JSON.parse(researchExportText("u1"))).toEqual({
      discovery: "",
      timeline: "",
      challenge: "",
      productUpdates: false,
    });
    expect(researchExportText("u1")).toContain('\n  "discovery": ""');
  });
  it("keeps answers per user, and .local without one", () => {
    writeResearchAnswers({ discovery: "YouTube", timeline: "", challenge: "", productUpdates: true }, null);
    expect(localStorage.getItem("halcyraai.research.v1.local")).toContain("YouTube");
    expect(readResearchAnswers("u1").discovery).toBe("");
  });
  it("marks the guide per user", () => {
    markGuideDone("u1");
    expect(localStorage.getItem("halcyraai.guide.v3.u1")).toBe("1");
    expect(guideDone("u1")).toBe(true);
    expect(guideDone(null)).toBe(false);
  });
});

describe("the profile row", () => {
  const uid = "6f1c0c7e-0000-4000-8000-000000000001";
  const profilePath = `rest/v1/user_profiles?user_id=eq.${uid}&select=*&limit=1`;
  const savePath = "rest/v1/user_profiles?on_conflict=user_id";
  beforeEach(() => {
    localStorage.clear();
    writeStoredUser({ id: uid, email: "ana@example.com" });
    setTokens({ accessToken: tokenWith({ sub: uid, exp: 4102444800 }), refreshToken: "r" });
  });

  it("loads by the user's id and caches it", async () => {
    const backend = installFakeBackend({
      [profilePath]: () => ({
        status: 200,
        body: [{ user_id: uid, full_name: "Ana", onboarding_completed: true }],
      }),
    });
    expect(await loadProfile()).toMatchObject({ full_name: "Ana" });
    expect(backend.requestsTo(profilePath)[0]?.headers.Authorization).toMatch(/^Bearer ey/);
    expect(cachedProfile()).toMatchObject({ full_name: "Ana" });
  });

  it("gives null for no row, and the cache when the request fails", async () => {
    installFakeBackend({ [profilePath]: () => ({ status: 200, body: [] }) });
    expect(await loadProfile()).toBeNull();
    localStorage.setItem(`halcyraai.user_profile.${uid}`, JSON.stringify({ full_name: "Cached" }));
    installFakeBackend({ [profilePath]: () => ({ status: 503 }) });
    expect(await loadProfile()).toMatchObject({ full_name: "Cached" });
  });

  it("saves with merge-duplicates and the user's id, marking onboarding done", async () => {
    const backend = installFakeBackend({ [savePath]: (request) => ({ status: 201, body: [request.body] }) });
    const saved = await saveProfile({ full_name: "Ana", primary_goal: "coding" });
    const request = backend.requestsTo(savePath)[0];
    expect(request?.method).toBe("POST");
    expect(request?.headers.Prefer).toBe("resolution=merge-duplicates,return=representation");
    expect(request?.body).toMatchObject({
      user_id: uid,
      full_name: "Ana",
      primary_goal: "coding",
      onboarding_completed: true,
    });
    expect(saved.updated_at).toMatch(/^\d{4}-\d\d-\d\dT/);
    expect(cachedProfile()).toMatchObject({ full_name: "Ana" });
  });

  it.each([
    ["a refused save", () => ({ status: 500 }), profileSaveErrors.failed],
    ["the network down", () => Promise.reject(new TypeError("Failed to fetch")), profileSaveErrors.failed],
  ])("raises on %s", async (_name, route, message) => {
    installFakeBackend({ [savePath]: route as never });
    await expect(saveProfile({ full_name: "Ana" })).rejects.toThrow(message);
  });

  it("remembers a skip whose save failed until a later start saves it", async () => {
    const { saveQuestionnaireSkip } = await import("./questionnaire_skip");
    const { loadProfileAndGuide } = await import("./onboarding_start");
    const { skipPending } = await import("./onboarding_marks");
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const offline = () => Promise.reject(new TypeError("Failed to fetch"));
    installFakeBackend({ [savePath]: offline as never });
    await saveQuestionnaireSkip();
    expect(skipPending()).toBe(true);

    // The next start: the row still says not onboarded, and the save fails once more.
    const notOnboarded = () => ({ status: 200, body: [{ user_id: uid, onboarding_completed: false }] });
    const personalize = vi.fn();
    window.addEventListener("halcyra:personalize", personalize);
    let backend = installFakeBackend({ [profilePath]: notOnboarded, [savePath]: offline as never });
    await loadProfileAndGuide();
    expect(personalize).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(backend.requestsTo(savePath)).toHaveLength(1));
    expect(skipPending()).toBe(true);

    // Online again: the save goes through and the mark is gone.
    backend = installFakeBackend({
      [profilePath]: notOnboarded,
      [savePath]: (request) => ({ status: 201, body: [request.body] }),
    });
    await loadProfileAndGuide();
    await vi.waitFor(() => expect(skipPending()).toBe(false));
    expect(backend.requestsTo(savePath)[0]?.body).toMatchObject({ onboarding_completed: true });
    expect(personalize).not.toHaveBeenCalled();
    window.removeEventListener("halcyra:personalize", personalize);
  });

  it("raises when the account changed meanwhile", async () => {
    installFakeBackend({
      [savePath]: () => {
        writeStoredUser({ id: "someone-else" });
        return { status: 201, body: [] };
      },
    });
    await expect(saveProfile({ full_name: "Ana" })).rejects.toThrow(profileSaveErrors.accountChanged);
  });
});

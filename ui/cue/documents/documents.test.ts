import { deflateSync, strToU8, zipSync, zlibSync } from "fflate";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBackend, tokenWith } from "../../core/testing/fake_backend";
import { useStore } from "../../core/store";
import { attachContextFile } from "./attach_context";
import { condense } from "./condense";
import { extractTextFromDoc } from "./doc_extractor";
import { extractTextFromDocx } from "./docx_extractor";
import { extractDocumentText } from "./extract_document";
import { pageText } from "./pdf_lines";
import { extractStreamText, unescapePdfString } from "./pdf_stream_fallback";
import { loadProfile, saveProfile } from "../../account/user_profile";
import { fflateInflaters } from "./test_inflaters";

const quantize = "functions/v1/app-api";

function file(name: string, content: string | Uint8Array) {
  const bytes = typeof content === "string" ? new TextEncoder().encode(content) : content;
  return { name, arrayBuffer: async () => bytes.slice().buffer };
}

function signIn(id: string) {
  localStorage.setItem(
    "halcyraai.access_token",
    tokenWith({ sub: id, exp: Math.floor(Date.now() / 1000) + 3600 }),
  );
  localStorage.setItem("halcyraai.user", JSON.stringify({ id, email: `${id}@example.com` }));
}

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => localStorage.clear());

describe("PDF text items", () => {
  it.each([
    [
      "items on one baseline join with spaces",
      [
        { str: "Hello", transform: [1, 0, 0, 1, 10, 700] },
        { str: "world", transform: [1, 0, 0, 1, 40, 701] },
      ],
      "Hello world",
    ],
    [
      "a jump of more than 4 units starts a line",
      [
        { str: "Line one", transform: [0, 700] },
        { str: "Line two", transform: [0, 690] },
      ],
      "Line one\nLine two",
    ],
    [
      "white space items are skipped unless a single space",
      [
        { str: "A", transform: [0, 5] },
        { str: "  ", transform: [0, 50] },
        { str: " ", transform: [0, 5] },
        { str: "B", transform: [0, 5] },
      ],
      "A B",
    ],
    [
      "items without a position never break a line",
      [{ str: "x", transform: [0, 100] }, { str: "y" }, { str: "z", transform: [0, 102] }],
      "x y z",
    ],
  ])("%s", (_, items, expected) => {
    expect(pageText(items)).toBe(expected);
  });
});

describe("PDF stream fallback", () => {
  const objectText = "BT (Hello \\(world\\)) Tj <4869726564> Tj [(Dist) -20 (ributed)] TJ (\\101\\102C) ' ET";
  const wrap = (data: Uint8Array) => {
    const head = strToU8("1 0 obj\n<< >>\nstream\r\n");
    const tail = strToU8("\r\nendstream\nendobj\n");
    const out = new Uint8Array(head.length + data.length + tail.length);
    out.set(head);
    out.set(data, head.length);
    out.set(tail, head.length + data.length);
    return out;
  };

  it.each([
    ["zlib", zlibSync(strToU8(objectText))],
    ["raw deflate", deflateSync(strToU8(objectText))],
    ["uncompressed", strToU8(objectText)],
  ])("reads a %s stream: Tj, ', TJ arrays and hex strings", async (_, data) => {
    expect(await extractStreamText(wrap(data), fflateInflaters)).toBe("Hello (world) ABC Distributed Hired");
  });

  it("joins text objects with a blank line and skips streams without text", async () => {
    const two = strToU8("BT (One) Tj ET\nBT (Two) Tj ET");
    const image = new Uint8Array([0xff, 0xd8, 0xff, 0x00, 0x42]);
    const bytes = new Uint8Array([...wrap(image), ...wrap(zlibSync(two))]);
    expect(await extractStreamText(bytes, fflateInflaters)).toBe("One\n\nTwo");
  });

  it("unescapes octal and named escapes", () => {
    expect(unescapePdfString("a\\nb\\tc\\\\d\\053")).toBe("a\nb\tc\\d+");
  });
});

function docx(entries: Record<string, string>): Uint8Array {
  return zipSync(Object.fromEntries(Object.entries(entries).map(([name, xml]) => [name, strToU8(xml)])));
}

describe("DOCX and DOC", () => {
  it("keeps breaks and tabs inside a paragraph, decodes entities, reads headers", async () => {
    const body =
      '<w:document><w:body><w:p><w:r><w:t>Name:</w:t><w:tab/><w:t xml:space="preserve">Ada &amp; Co</w:t><w:br/><w:t>Second line</w:t></w:r></w:p>' +
      "<w:p><w:r><w:t>   </w:t></w:r></w:p><w:p><w:r><w:t>&lt;Next&gt;</w:t></w:r></w:p></w:body></w:document>";
    const bytes = docx({
      "word/header1.xml": "<w:hdr><w:p><w:r><w:t>Header</w:t></w:r></w:p></w:hdr>",
      "word/document.xml": body,
      "word/styles.xml": "<w:t>style</w:t>",
    });
    expect(await extractTextFromDocx(bytes)).toBe("Header\n\nName:\tAda & Co\nSecond line\n\n<Next>");
  });

  it("gives empty text for an archive without a document part", () => {
    expect(extractTextFromDocx(strToU8("PK\u0003\u0004 not really a zip"))).toBe("");
  });

  it("takes runs of at least 8 characters from a legacy DOC; dropped bytes join their neighbours", async () => {
    const bytes = new Uint8Array([
      0xd0,
      0xcf,
      ...strToU8("Senior"),
      0x00,
      0x01,
      ...strToU8(" Engineer|short|Skills: Go, Rust."),
      0x07,
    ]);
    expect(await extractTextFromDoc(bytes)).toBe("Senior Engineer\nSkills: Go, Rust.");
  });
});

describe("extract document text", () => {
  it("cuts a 40,000-character plain file to 30,000, and to 12,000 when attached as context", async () => {
    const long = "a".repeat(40_000);
    expect(await extractDocumentText(file("notes.txt", long))).toHaveLength(30_000);
    expect(await attachContextFile(file("notes.txt", long))).toEqual({ ok: true });
    const state = useStore.getState();
    expect(state.contextText).toHaveLength(12_000);
    expect([state.contextName, state.status, state.statusText]).toEqual([
      "notes.txt",
      "ready",
      "notes.txt attached",
    ]);
  });

  it("sends a résumé for condensing; with the backend unreachable the first 12,000 characters stay", async () => {
    const backend = installFakeBackend({ [quantize]: () => ({ status: 503, body: { error: "down" } }) });
    signIn("u1");
    const cv = `Experience\n${"x".repeat(13_000)}`;
    const text = await extractDocumentText(file("CV.txt", cv));
    expect(backend.requestsTo(quantize)).toHaveLength(1);
    expect(backend.requestsTo(quantize)[0]?.headers["X-App-Action"]).toBe("doc.quantize");
    expect(text).toBe(cv.slice(0, 12_000));
  });

  it("uses the backend's condensed text, and never condenses short or skipped documents", async () => {
    const backend = installFakeBackend({
      [quantize]: () => ({ status: 200, body: { ok: true, data: { condensed: "  Short version  " } } }),
    });
    signIn("u1");
    const resume = `Skills ${"y".repeat(2000)}`;
    expect(await condense(resume, "resume.pdf")).toBe("Short version");
    expect(await condense("Skills: short", "resume.pdf")).toBe("Skills: short");
    expect(await extractDocumentText(file("resume.txt", resume), { skipCondensing: true })).toBe(resume);
    expect(backend.requestsTo(quantize)).toHaveLength(1);
  });

  it("falls back to the local clean-up when the condensed text is unusable", async () => {
    installFakeBackend({
      [quantize]: () => ({ status: 200, body: { ok: true, data: { condensed: "ERROR: corrupted binary" } } }),
    });
    signIn("u1");
    const resume = `Projects\r\n\r\n\r\n\r\n${"z".repeat(20_000)}`;
    expect(await condense(resume)).toBe(`Projects\n\n${"z".repeat(20_000)}`.slice(0, 15_000));
  });

  it("marks an unreadable file as an error in the status line", async () => {
    expect(await attachContextFile(file("empty.md", "   \n"))).toEqual({
      ok: false,
      message: "Could not extract text from empty.md. Please ensure the file is valid.",
    });
    expect([useStore.getState().status, useStore.getState().statusText]).toEqual([
      "error",
      "Could not read empty.md",
    ]);
  });
});

describe("user profile", () => {
  const table = "rest/v1/user_profiles?user_id=eq.u1&select=*&limit=1";

  it("loads and caches the row; a failed request falls back to the cache", async () => {
    signIn("u1");
    const backend = installFakeBackend({
      [table]: () => ({ status: 200, body: [{ user_id: "u1", full_name: "Ada", extra: 1 }] }),
    });
    expect(await loadProfile()).toEqual({ user_id: "u1", full_name: "Ada", extra: 1 });
    backend.routes[table] = () => ({ status: 500 });
    expect(await loadProfile()).toEqual({ user_id: "u1", full_name: "Ada", extra: 1 });
    backend.routes[table] = () => ({ status: 200, body: [] });
    expect(await loadProfile()).toBeNull();
  });

  it("saves with merge-duplicates and refuses when signed out or after an account switch", async () => {
    await expect(saveProfile({ full_name: "Ada" })).rejects.toThrow("Please sign in to save your profile.");
    signIn("u1");
    const backend = installFakeBackend({
      "rest/v1/user_profiles?on_conflict=user_id": (request) => {
        signIn("u2");
        return { status: 201, body: [request.body] };
      },
    });
    await expect(saveProfile({ full_name: "Ada" })).rejects.toThrow(
      "Your account changed. Please try again.",
    );
    const sent = backend.requests[0];
    expect(sent?.headers.Prefer).toBe("resolution=merge-duplicates,return=representation");
    expect(sent?.body).toMatchObject({ full_name: "Ada", user_id: "u1", onboarding_completed: true });
    backend.routes["rest/v1/user_profiles?on_conflict=user_id"] = () => ({ status: 400 });
    await expect(saveProfile({ full_name: "Bo" })).rejects.toThrow(
      "Your profile could not be saved. Please check your connection and try again.",
    );
  });
});

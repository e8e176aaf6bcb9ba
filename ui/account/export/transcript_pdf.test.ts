// @vitest-environment node
// The transcript drawn by the real PDF writer, checked page by page with poppler: word
// positions from `pdftotext -bbox`, colours from `pdftoppm` page images (kept in test-output).
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { jsPDF } from "jspdf";
import { describe, expect, it } from "vitest";
import { drawTranscript, type ExportInput, type TranscriptWriter } from "./transcript_layout";

const outDir = join(
  process.env.HALCYRA_TEST_OUTPUT ?? resolve(import.meta.dirname, "../../../test-output"),
  "account",
  "transcript",
);
const ptToMm = 25.4 / 72;
const dpi = 72;
const mmToPx = dpi / 25.4;

interface Word {
  text: string;
  x: number;
  top: number;
  bottom: number;
}

function render(name: string, input: ExportInput) {
  mkdirSync(outDir, { recursive: true });
  const pdf = new jsPDF({ orientation: "portrait", unit: "mm", format: "a4" });
  drawTranscript(pdf as unknown as TranscriptWriter, input);
  const file = join(outDir, `${name}.pdf`);
  writeFileSync(file, Buffer.from(pdf.output("arraybuffer")));
  const html = execFileSync("pdftotext", ["-bbox", file, "-"]).toString();
  const pages = html
    .split("<page ")
    .slice(1)
    .map((page) =>
      Array.from(
        page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)<\/word>/g),
        (m) => ({
          text: m[4] ?? "",
          x: Number(m[1]) * ptToMm,
          top: Number(m[2]) * ptToMm,
          bottom: Number(m[3]) * ptToMm,
        }),
      ),
    );
  execFileSync("pdftoppm", ["-r", String(dpi), "-png", file, join(outDir, name)]);
  execFileSync("pdftoppm", ["-r", String(dpi), file, join(outDir, `${name}-raw`)]);
  return {
    pages,
    pixel: (page: number, xMm: number, yMm: number) => pixelAt(name, pages.length, page, xMm, yMm),
  };
}

// Reads one pixel of a page from pdftoppm's PPM output.
function pixelAt(name: string, count: number, page: number, xMm: number, yMm: number): number[] {
  const digits = String(count).length;
  const data = readFileSync(join(outDir, `${name}-raw-${String(page + 1).padStart(digits, "0")}.ppm`));
  const header = data.subarray(0, 32).toString("latin1").split(/\s+/);
  const width = Number(header[1]);
  const offset = data.indexOf(0x0a, data.indexOf(0x0a, data.indexOf(0x0a) + 1) + 1) + 1;
  const index = offset + (Math.round(yMm * mmToPx) * width + Math.round(xMm * mmToPx)) * 3;
  return [data[index] ?? -1, data[index + 1] ?? -1, data[index + 2] ?? -1];
}

function find(words: Word[] | undefined, text: string): Word {
  const word = words?.find((candidate) => candidate.text === text);
  if (!word) throw new Error(`"${text}" not found among ${words?.map((w) => w.text).join(" ")}`);
  return word;
}

// Text drawn at baseline y spans it: the glyph box starts above and ends just below.
function expectBaseline(word: Word, x: number, baseline: number) {
  expect(word.x).toBeCloseTo(x, 0);
  expect(word.top).toBeLessThan(baseline);
  expect(word.bottom).toBeGreaterThan(baseline - 0.2);
  expect(word.bottom).toBeLessThan(baseline + 2);
}

// The writer stores colours as fractions of 1 with three decimals: allow one step either way.
function expectColour(actual: number[], expected: number[]) {
  actual.forEach((channel, index) =>
    expect(Math.abs(channel - (expected[index] ?? 0))).toBeLessThanOrEqual(1),
  );
}

const lines = (count: number, prefix: string) =>
  Array.from({ length: count }, (_, i) => `${prefix}${String(i + 1).padStart(2, "0")}`).join("\n");

describe("transcript PDF", () => {
  it("draws the header band, the turn bar, an answer box holding every line and the footer", () => {
    const { pages, pixel } = render("answer-box", {
      title: "Live session",
      dateLabel: "20/12/2026, 10:00:00",
      userName: "Ada Lovelace",
      turns: [
        { timestamp: "10:00", source: "typed", transcript: "Design a cache", aiAnswer: lines(20, "Answer") },
      ],
    });
    expect(pages).toHaveLength(1);
    const words = pages[0];
    expectBaseline(find(words, "HalcyraAI"), 16, 12);
    expectBaseline(find(words, "Session"), 16, 19);
    expect(find(words, "Candidate:").x).toBeCloseTo(16, 0);
    expectBaseline(find(words, "Candidate:"), 16, 38);
    // Turn bar at y = 46: text at (19, 47.5), bar from 42 to 50.
    expectBaseline(find(words, "Turn"), 19, 47.5);
    expectColour(pixel(0, 105, 5), [5, 15, 27]);
    expectColour(pixel(0, 150, 44), [11, 31, 51]);
    // Question block: label at 56, one line at 60, then y = 68 for the answer box.
    expectBaseline(find(words, "INTERVIEWER"), 16, 56);
    expectBaseline(find(words, "YOUR"), 20, 73);
    const shown = words?.filter((w) => w.text.startsWith("Answer")).map((w) => w.text) ?? [];
    expect(shown).toEqual(lines(20, "Answer").split("\n"));
    expectBaseline(find(words, "Answer20"), 20, 68 + 10 + 19 * 4.4);
    // The box ends 4.6 mm under its last line: 68 + 10 + 19 × 4.4 + 4.6 = 166.2.
    expectColour(pixel(0, 100, 165), [236, 253, 245]);
    expectColour(pixel(0, 100, 168), [255, 255, 255]);
    expectBaseline(find(words, "Generated"), 16, 290);
  });

  it("continues an answer that reaches the page's bottom in a box on the next page", () => {
    const { pages } = render("long-answer", {
      title: "Live session",
      dateLabel: "now",
      turns: [
        {
          timestamp: "10:00",
          source: "typed",
          interviewerText: lines(30, "Q"),
          aiAnswer: lines(40, "Answer"),
        },
      ],
    });
    expect(pages).toHaveLength(2);
    const answerLines = pages.flatMap((page) => page.filter((w) => w.text.startsWith("Answer")));
    expect(answerLines.map((w) => w.text)).toEqual(lines(40, "Answer").split("\n"));
    // Nothing comes near the footer line: every word but the footer's ends above 283 mm.
    for (const page of pages) {
      const body = page.filter((w) => Math.abs(w.bottom - 290.5) > 2);
      for (const word of body) expect(word.bottom).toBeLessThan(283);
    }
    expect(pages[1]?.filter((w) => w.text === "YOUR")).toHaveLength(1);
    expectBaseline(find(pages[1], "Generated"), 16, 290);
  });

  it("starts a turn that would begin at y = 262 on a new page and puts the footer on the last page only", () => {
    // With a user name the first turn starts at 46; a 39-line question and no answer end it at 262.
    const { pages } = render("page-break", {
      title: "Interview session",
      dateLabel: "19/12/2026, 09:00:00",
      userName: "Ada",
      turns: [
        { timestamp: "09:00", source: "mic", interviewerText: lines(39, "Q") },
        { timestamp: "09:05", source: "mic", interviewerText: "Second question", candidateText: "My answer" },
      ],
    });
    expect(pages).toHaveLength(2);
    expectBaseline(find(pages[0], "Q39"), 16, 60 + 38 * 5);
    expect(pages[0]?.some((w) => w.text === "Generated")).toBe(false);
    expectBaseline(find(pages[1], "Turn"), 19, 21.5);
    expectBaseline(find(pages[1], "YOU"), 16, 20 + 10 + 4 + 5 + 3);
    expectBaseline(find(pages[1], "Generated"), 16, 290);
  });

  it("says so when there are no turns", () => {
    const { pages } = render("no-turns", { title: "Live session", dateLabel: "now", turns: [] });
    expectBaseline(find(pages[0], "No"), 16, 38);
  });
});

import { describe, expect, it } from "vitest";
import { cutIntoBlocks } from "./answer_blocks";
import { cleanAnswer } from "./clean_answer";
import { guessLanguage, languageForTag } from "./code_language";
import { highlightCode } from "./highlight";
import { StreamingAnswer } from "./streaming_answer";

describe("cleanAnswer", () => {
  it.each([
    ["complete think section", "<think>plan it</think>Hello", "Hello", false],
    ["open think section", "<think>still planning", "", true],
    ["text before an open think tag", "Intro <think>plan", "Intro", true],
    ["final section only", "draft<final>The answer</final> trailing", "The answer", false],
    ["final tag with attributes", '<FINAL lang="en">Yes', "Yes", false],
    ["lone < at the end", "Hello <", "Hello", false],
    ["partial final tag", "Hello </fin", "Hello", false],
    ["partial think tag", "Hello <thi", "Hello", false],
    ["comparison stays", "a < b", "a < b", false],
    ["stray tags removed", "Yes</think> and <analysis>no</analysis>", "Yes and no", false],
    ["final check leftover", "Answer.\n[Final Check: ok] more", "Answer.", false],
    ["output matches last line", "Answer.\nOutput matches the plan", "Answer.", false],
    ["progress marker last line", "Answer.\n*(Proceeds to output)*", "Answer.", false],
    ["still thinking mode", "Answer.\nstill thinking mode…", "Answer.", false],
    [
      "reasoning header with answer label",
      "**Thinking Process:**\nI should be brief.\n**Answer:**\nI built it in Go.",
      "I built it in Go.",
      false,
    ],
    ["reasoning header with greeting", "Thinking:\nplan\n\nSure, happy to.", "Sure, happy to.", false],
    ["reasoning header with marker", "Reasoning:\nplan *(Proceeds)* I did it.", "I did it.", false],
    ["reasoning header without answer yet", "Here's a thinking process:\nstep one", "", true],
  ])("%s", (_name, raw, text, isThinking) => {
    expect(cleanAnswer(raw)).toEqual({ text, isThinking });
  });
});

describe("cutIntoBlocks", () => {
  it("names a tagged fence and drops the tag line", () => {
    expect(cutIntoBlocks("Here:\n```python\nprint(1)\n```")).toEqual([
      { kind: "text", text: "Here:" },
      { kind: "code", language: "Python", code: "print(1)" },
    ]);
  });

  it.each([
    ["SELECT a FROM t", "SQL"],
    ["def f():\n  pass", "Python"],
    ["import os", "Python"],
    ["const x = 1", "JavaScript"],
    ["items.map(x => x)", "JavaScript"],
    ["let a: string = ''", "TypeScript"],
    ['{"a": 1}', "JSON"],
    ["#!/usr/bin/env bash\necho", "Shell"],
    ["npm install", "Shell"],
    ["x := 1", "Code"],
  ])("guesses %j as %s", (code, language) => {
    expect(guessLanguage(code)).toBe(language);
    expect(cutIntoBlocks("```\n" + code + "\n```")).toEqual([{ kind: "code", language, code }]);
  });

  it.each([
    ["py", "Python"],
    ["TSX", "TypeScript"],
    ["zsh", "Shell"],
    ["c++", "C++"],
    ["kotlin", "Kotlin"],
  ])("names the tag %s %s", (tag, name) => expect(languageForTag(tag)).toBe(name));

  it("makes heading blocks of the six words only", () => {
    expect(cutIntoBlocks("**SITUATION**:\nWe had an outage.\nTask:\nFix it.\n## result\nDone.")).toEqual([
      { kind: "heading", text: "SITUATION" },
      { kind: "text", text: "We had an outage.\nTask:\nFix it." },
      { kind: "heading", text: "RESULT" },
      { kind: "text", text: "Done." },
    ]);
  });

  it("gives no blocks for an empty answer", () => {
    expect(cutIntoBlocks("<think>only thinking")).toEqual([]);
  });
});

describe("highlightCode", () => {
  it.each([
    ["Python", "# note\nx = 'a'", '<span class="hl-cm"># note</span>\nx = <span class="hl-str">\'a\'</span>'],
    [
      "Python",
      "def f(): return 42",
      '<span class="hl-kw">def</span> f(): <span class="hl-kw">return</span> <span class="hl-num">42</span>',
    ],
    ["SQL", "SELECT a FROM t", '<span class="hl-kw">SELECT</span> a <span class="hl-kw">FROM</span> t'],
    [
      "TypeScript",
      "const s = `a<b>` // x",
      '<span class="hl-kw">const</span> s = <span class="hl-str">`a&lt;b&gt;`</span> <span class="hl-cm">// x</span>',
    ],
    [
      "Go",
      "if a < 1 /* c */",
      '<span class="hl-kw">if</span> a &lt; <span class="hl-num">1</span> <span class="hl-cm">/* c */</span>',
    ],
    ["JavaScript", 'x1 = "q\\""', 'x1 = <span class="hl-str">"q\\""</span>'],
  ])("%s: %j", (language, code, markup) => {
    expect(highlightCode(code, language)).toBe(markup);
  });

  it("escapes markup in code", () => {
    expect(highlightCode("<img onerror=x>", "HTML")).not.toContain("<img");
  });
});

// Replies as models send them; the streamed view must match cleaning the text so far.
const fixtures = [
  "I would use Redis for the cache.\n\nThen **Postgres** for the rest.",
  "<think>Let me plan.\nStep 1</think>Sure. Here is the code:\n```python\ndef add(a, b):\n    return a + b\n```\nIt runs in O(1).",
  "SITUATION:\nOur API was slow.\n\nACTION\nI added an index: `CREATE INDEX`.\n\nRESULT.\nLatency fell 80%.",
  "draft text<final>The real answer\n\n- one\n- two</final> ignored",
  "Use a heap.\n```\nconst h = [];\nh.push(1);\n```\n\n```sql\nSELECT a FROM t\n```\nDone.\nOutput matches plan",
  "a < b and c <d> stay\n\n\nlast line  \n\n",
  "**Thinking Process:**\nConsider options.\n**Answer:**\nI built it in Go.",
];

function streamed(text: string, size: number) {
  const answer = new StreamingAnswer();
  for (let i = 0; i < text.length; i += size) answer.append(text.slice(i, i + size));
  return answer.view();
}

describe("StreamingAnswer", () => {
  it.each(fixtures.map((text, index) => [index, text] as const))(
    "fixture %i matches the batch cleaner",
    (_i, text) => {
      for (const size of [1, 3, 7, 1000]) {
        const view = streamed(text, size);
        const batch = cleanAnswer(text);
        expect(view.text, `chunk size ${size}`).toBe(batch.text);
        expect(view.blocks, `chunk size ${size}`).toEqual(cutIntoBlocks(text));
      }
    },
  );

  it("matches the batch cleaner at every prefix of a plain answer", () => {
    const text = fixtures[2]! + "\n" + fixtures[4]!;
    const answer = new StreamingAnswer();
    for (let i = 0; i < text.length; i += 1) {
      answer.append(text[i]!);
      const prefix = text.slice(0, i + 1);
      // Half-received leftovers differ only while they arrive; compare where no tail rule acts.
      if (/Output|\n\S{0,14}$/.test(prefix)) continue;
      expect(answer.view().text, JSON.stringify(prefix)).toBe(cleanAnswer(prefix).text);
    }
  });

  it.each([
    ["Hello <", "Hello"],
    ["Hello </fi", "Hello"],
    ["<thi", ""],
  ])("hides the half-received tag in %j", (text, shown) => {
    expect(streamed(text, 1).text).toBe(shown);
  });

  it("reports thinking while a think section is open", () => {
    const view = streamed("Intro <think>planning", 2);
    expect(view).toMatchObject({ text: "Intro", isThinking: true });
  });
});

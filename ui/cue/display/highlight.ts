// Code highlighting in one left-to-right pass: comments, strings, numbers and keywords are wrapped
// in spans of the four classes the style sheet knows; everything else is escaped text.

type Family = "python" | "sql" | "script" | "other";

const keywords: Record<Family, Set<string>> = {
  python: new Set(
    "def return if not raise class from import as None True False and or else elif for in try except with yield async await pass lambda self is".split(
      " ",
    ),
  ),
  sql: new Set(
    "select from where and or join left right inner on group by order limit insert into values update set delete create table alter drop".split(
      " ",
    ),
  ),
  script: new Set(
    "const let var function return if else new class import from export async await typeof interface type null undefined true false default case switch".split(
      " ",
    ),
  ),
  other: new Set("if then else fi for do done in export return".split(" ")),
};

function familyOf(language: string): Family {
  const name = language.toLowerCase();
  if (name === "python" || name === "py") return "python";
  if (name === "sql") return "sql";
  if (["javascript", "typescript", "js", "ts", "jsx", "tsx"].includes(name)) return "script";
  return "other";
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

// Alternatives are tried at each position in this order; the escaped text has no raw "<" or ">".
const tokenPatterns: Record<"python" | "c", RegExp> = {
  python:
    /(#[^\n]*)|("(?:\\[\s\S]|[^"\\\n])*"|'(?:\\[\s\S]|[^'\\\n])*'|`(?:\\[\s\S]|[^`\\])*`)|(\b\d+(?:\.\d+)?\b)|([A-Za-z_$][\w$]*)/g,
  c: /(\/\/[^\n]*|\/\*[\s\S]*?\*\/)|("(?:\\[\s\S]|[^"\\\n])*"|'(?:\\[\s\S]|[^'\\\n])*'|`(?:\\[\s\S]|[^`\\])*`)|(\b\d+(?:\.\d+)?\b)|([A-Za-z_$][\w$]*)/g,
};

export function highlightCode(code: string, language: string): string {
  const family = familyOf(language);
  const words = keywords[family];
  const pattern = new RegExp(tokenPatterns[family === "python" ? "python" : "c"]);
  const escaped = escapeHtml(code);
  let out = "";
  let last = 0;
  for (const match of escaped.matchAll(pattern)) {
    out += escaped.slice(last, match.index);
    last = match.index + match[0].length;
    const [whole, comment, string, number, identifier] = match;
    if (comment !== undefined) out += `<span class="hl-cm">${whole}</span>`;
    else if (string !== undefined) out += `<span class="hl-str">${whole}</span>`;
    else if (number !== undefined) out += `<span class="hl-num">${whole}</span>`;
    else if (identifier !== undefined && words.has(family === "sql" ? identifier.toLowerCase() : identifier))
      out += `<span class="hl-kw">${whole}</span>`;
    else out += whole;
  }
  return out + escaped.slice(last);
}

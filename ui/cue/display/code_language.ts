// Display names for fenced code: from the fence tag when there is one, else guessed from the code.

const tagNames: Record<string, string> = {
  py: "Python",
  python: "Python",
  python3: "Python",
  js: "JavaScript",
  javascript: "JavaScript",
  jsx: "JavaScript",
  ts: "TypeScript",
  typescript: "TypeScript",
  tsx: "TypeScript",
  json: "JSON",
  sql: "SQL",
  sh: "Shell",
  bash: "Shell",
  shell: "Shell",
  zsh: "Shell",
  powershell: "Shell",
  ps1: "Shell",
  terminal: "Terminal",
  html: "HTML",
  css: "CSS",
  rust: "Rust",
  rs: "Rust",
  go: "Go",
  java: "Java",
  c: "C",
  cpp: "C++",
  "c++": "C++",
};

export function languageForTag(tag: string): string {
  const key = tag.trim().toLowerCase();
  if (key === "") return "";
  return tagNames[key] ?? key.charAt(0).toUpperCase() + key.slice(1);
}

// What the guess needs to know about the code, gathered in one pass so that a growing code block
// can be guessed without reading it again (see LanguageEvidence.add).
export interface LanguageEvidence {
  start: string;
  python: boolean;
  javascript: boolean;
  typescript: boolean;
  select: boolean;
  selectThenFrom: boolean;
  shell: boolean;
}

export function emptyEvidence(): LanguageEvidence {
  return {
    start: "",
    python: false,
    javascript: false,
    typescript: false,
    select: false,
    selectThenFrom: false,
    shell: false,
  };
}

const startLength = 8;

// Adds a piece of lower-cased code (pieces are lines, in order) to the evidence; returns a new record.
export function addEvidence(evidence: LanguageEvidence, piece: string): LanguageEvidence {
  const lower = piece.toLowerCase();
  const next = { ...evidence };
  if (next.start.length < startLength) {
    next.start = (next.start + (next.start === "" ? lower.trimStart() : lower)).slice(0, startLength);
  }
  if (lower.includes("if __name__") || /\bimport\s+\w/.test(lower)) next.python = true;
  if (lower.includes("console.log") || lower.includes("=>")) next.javascript = true;
  if (lower.includes("interface ") || lower.includes(": string")) next.typescript = true;
  if (lower.includes("npm ") || lower.includes("curl ")) next.shell = true;
  const select = lower.search(/\bselect\b/);
  if (next.select && /\bfrom\b/.test(lower)) next.selectThenFrom = true;
  if (select >= 0) {
    next.select = true;
    if (/\bfrom\b/.test(lower.slice(select + 6))) next.selectThenFrom = true;
  }
  return next;
}

export function guessFromEvidence(evidence: LanguageEvidence): string {
  const start = evidence.start;
  if (start.startsWith("def ") || evidence.python) return "Python";
  if (evidence.javascript || start.startsWith("const ")) return "JavaScript";
  if (evidence.typescript) return "TypeScript";
  if (start.startsWith("{") || start.startsWith("[")) return "JSON";
  if (evidence.selectThenFrom) return "SQL";
  if (start.startsWith("#!/") || evidence.shell) return "Shell";
  return "Code";
}

export function guessLanguage(code: string): string {
  const trimmed = code.trim();
  let evidence = emptyEvidence();
  for (const line of trimmed.split("\n")) evidence = addEvidence(evidence, line + "\n");
  return guessFromEvidence(evidence);
}

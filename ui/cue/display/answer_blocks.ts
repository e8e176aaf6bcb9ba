// Cuts a cleaned answer into display blocks: paragraph groups, STAR-style headings and code.
import { cleanAnswer } from "./clean_answer";
import { guessLanguage, languageForTag } from "./code_language";

export type AnswerBlock =
  | { kind: "text"; text: string }
  | { kind: "heading"; text: string }
  | { kind: "code"; language: string; code: string };

const headingLine =
  /^(?:#{1,3} )?(?:\*\*)?(SITUATION|ACTION|RESULT|CONTEXT|APPROACH|OUTCOME)(?:\*\*)?[:.]?(?:\*\*)?$/i;

export function headingOf(line: string): string | null {
  const match = headingLine.exec(line.trim());
  return match?.[1] ? match[1].toUpperCase() : null;
}

export function isFenceTag(line: string): boolean {
  return line !== "" && !line.includes(" ") && line.length < 24;
}

export function codeBlock(piece: string): AnswerBlock {
  let code = piece;
  if (code.startsWith("\n")) code = code.slice(1);
  if (code.endsWith("\n")) code = code.slice(0, -1);
  const lineEnd = code.indexOf("\n");
  const firstLine = lineEnd < 0 ? code : code.slice(0, lineEnd);
  if (isFenceTag(firstLine)) {
    code = lineEnd < 0 ? "" : code.slice(lineEnd + 1);
    return { kind: "code", language: languageForTag(firstLine), code };
  }
  return { kind: "code", language: guessLanguage(code), code };
}

export function proseBlocks(piece: string): AnswerBlock[] {
  const blocks: AnswerBlock[] = [];
  let group: string[] = [];
  const close = () => {
    const text = group.join("\n").trim();
    if (text !== "") blocks.push({ kind: "text", text });
    group = [];
  };
  for (const line of piece.split("\n")) {
    const heading = headingOf(line);
    if (heading) {
      close();
      blocks.push({ kind: "heading", text: heading });
    } else {
      group.push(line);
    }
  }
  close();
  return blocks;
}

export function blocksOfCleaned(text: string): AnswerBlock[] {
  if (text === "") return [];
  return text
    .split("```")
    .flatMap((piece, index) => (index % 2 === 1 ? [codeBlock(piece)] : proseBlocks(piece)));
}

export function cutIntoBlocks(raw: string): AnswerBlock[] {
  return blocksOfCleaned(cleanAnswer(raw).text);
}

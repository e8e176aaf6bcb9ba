// A text that grows by appending and is read trimmed at both ends without re-reading it: the
// trailing white space is held apart until something else follows it.

const lastNonSpace = /\S(?=\s*$)/;

export class TrimmedText {
  private core = "";
  private trail = "";

  add(piece: string): void {
    const found = lastNonSpace.exec(piece);
    if (!found) {
      if (this.core !== "") this.trail += piece;
      return;
    }
    const end = found.index + 1;
    const content = piece.slice(0, end);
    this.core = this.core === "" ? content.trimStart() : this.core + this.trail + content;
    this.trail = piece.slice(end);
  }

  get text(): string {
    return this.core;
  }

  /** The trimmed text followed by more text, without changing this one. */
  with(piece: string): string {
    const rest = (this.core === "" ? piece.trimStart() : this.trail + piece).trimEnd();
    if (rest === "") return this.core;
    return this.core === "" ? rest : this.core + rest;
  }

  get empty(): boolean {
    return this.core === "";
  }
}

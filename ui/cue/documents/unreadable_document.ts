// A document the app refuses to read: it inflates past the size cap, takes longer than the
// time budget, or is cut short or damaged. Its message is shown on the attachment.
export const unreadableDocumentText = "This document is too large or damaged to read.";

// Text inflated from one document, all entries and streams together.
export const inflatedSizeCap = 20 * 1024 * 1024;

export class UnreadableDocumentError extends Error {
  constructor(readonly reason: string) {
    super(unreadableDocumentText);
    this.name = "UnreadableDocumentError";
  }
}

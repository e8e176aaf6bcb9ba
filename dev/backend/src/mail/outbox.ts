// The stand-in sends no real e-mail: messages land in this table, and the dev
// mailbox page shows them, as a local mail catcher would.
import type { Db } from "../db/database.ts";

export interface MailMessage {
  id: number;
  recipient: string;
  subject: string;
  body: string;
  link: string | null;
  sent_at: string;
}

export class Outbox {
  constructor(private readonly db: Db) {}

  send(recipient: string, subject: string, body: string, link: string | null): void {
    this.db
      .prepare("INSERT INTO mail_outbox (recipient, subject, body, link, sent_at) VALUES (?, ?, ?, ?, ?)")
      .run(recipient, subject, body, link, new Date().toISOString());
  }

  forRecipient(recipient: string): MailMessage[] {
    return this.db
      .prepare("SELECT * FROM mail_outbox WHERE recipient = ? ORDER BY id DESC")
      .all(recipient) as MailMessage[];
  }
}

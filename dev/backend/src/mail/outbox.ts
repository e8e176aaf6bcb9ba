// The stand-in sends no real e-mail: messages land in this table, and the dev
// mailbox page shows them, as a local mail catcher would.
import type { Database } from "../db/database.ts";

export interface MailMessage {
  [column: string]: unknown;
  id: number;
  recipient: string;
  subject: string;
  body: string;
  link: string | null;
  sent_at: string;
}

export class Outbox {
  constructor(private readonly db: Database) {}

  async send(recipient: string, subject: string, body: string, link: string | null): Promise<void> {
    await this.db.query("INSERT INTO auth.mail_outbox (recipient, subject, body, link) VALUES ($1, $2, $3, $4)", [
      recipient,
      subject,
      body,
      link,
    ]);
  }

  async forRecipient(recipient: string): Promise<MailMessage[]> {
    const { rows } = await this.db.query<MailMessage>(
      "SELECT id, recipient, subject, body, link, sent_at FROM auth.mail_outbox WHERE recipient = $1 ORDER BY id DESC",
      [recipient],
    );
    return rows;
  }
}

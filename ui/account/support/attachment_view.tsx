// One attachment of a support message: an image thumbnail, a playable video file, or a link.
import type { Attachment } from "./support_records";
import { isSafeLink, linkView } from "./support_records";

export function AttachmentView({
  attachment,
  onPreview,
}: {
  attachment: Attachment;
  onPreview: (url: string) => void;
}) {
  if (attachment.type === "image") {
    return (
      <img
        className="support-thumb"
        src={attachment.url}
        alt={attachment.name}
        onClick={() => onPreview(attachment.url)}
      />
    );
  }
  const view = linkView(attachment.url);
  if (!isSafeLink(view.url)) return <span>{attachment.url}</span>;
  if (view.kind === "video") return <video src={view.url} controls preload="metadata" width={240} />;
  const label = view.kind === "service" ? view.service : attachment.name || view.url;
  return (
    <a href={view.url} target="_blank" rel="noopener noreferrer" data-testid="attachment-link">
      {label}
    </a>
  );
}

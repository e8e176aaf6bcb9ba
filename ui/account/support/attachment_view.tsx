// One attachment of a support message: an image thumbnail, a playable video file, or a link.
import { onExternalLinkClick } from "../../core/external_links";
import { downloadBlob } from "../export/transcript_export";
import type { Attachment } from "./support_records";
import { attachmentFileName, blobFromDataUrl, isSafeLink, linkView } from "./support_records";

// The web view saves it to the desktop's download folder.
function saveImage(attachment: Attachment): void {
  const blob = blobFromDataUrl(attachment.url);
  if (blob) downloadBlob(blob, attachmentFileName(attachment.name, blob.type));
}

export function AttachmentView({
  attachment,
  onPreview,
  saveable = false,
}: {
  attachment: Attachment;
  onPreview: (url: string) => void;
  saveable?: boolean;
}) {
  if (attachment.type === "image") {
    const thumb = (
      <img
        className="support-thumb"
        src={attachment.url}
        alt={attachment.name}
        onClick={() => onPreview(attachment.url)}
      />
    );
    if (!saveable || !attachment.url.startsWith("data:")) return thumb;
    return (
      <span className="support-attachment">
        {thumb}
        <button type="button" className="support-attachment-save" onClick={() => saveImage(attachment)}>
          Download
        </button>
      </span>
    );
  }
  const view = linkView(attachment.url);
  if (!isSafeLink(view.url)) return <span>{attachment.url}</span>;
  if (view.kind === "video") return <video src={view.url} controls preload="metadata" width={240} />;
  const label = view.kind === "service" ? view.service : attachment.name || view.url;
  return (
    <a
      href={view.url}
      target="_blank"
      rel="noopener noreferrer"
      data-testid="attachment-link"
      onClick={onExternalLinkClick}
    >
      {label}
    </a>
  );
}

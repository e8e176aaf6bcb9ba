// Links out of the overlay: a mail address and a support attachment open through the shell's
// opener in desktop mode, an image attachment is saved as a download.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { onExternalLinkClick } from "../../core/external_links";
import { installFakeBridge, removeFakeBridge } from "../../core/testing/fake_bridge";
import { AttachmentView } from "./attachment_view";
import { attachmentFileName, blobFromDataUrl } from "./support_records";

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

// fireEvent answers false when a handler prevented the default (the navigation).
function click(element: HTMLElement): boolean {
  return fireEvent.click(element);
}

describe("links in desktop mode", () => {
  it.each([
    ["a mail address", "mailto:support@halcyra.example"],
    ["an attachment's web link", "https://files.example/report.txt"],
  ])("%s opens through the shell, never by navigating the overlay", (_label, href) => {
    const bridge = installFakeBridge({ open_external_url: () => null });
    if (href.startsWith("mailto:")) {
      render(
        <a href={href} onClick={onExternalLinkClick}>
          support
        </a>,
      );
    } else {
      render(
        <AttachmentView
          attachment={{ type: "video_link", url: href, name: "Video Link" }}
          onPreview={() => {}}
        />,
      );
    }
    expect(click(screen.getByRole("link"))).toBe(false);
    expect(bridge.callsOf("open_external_url")).toEqual([{ url: href }]);
  });

  it("in browser preview mode leaves the link to the browser", () => {
    render(
      <a href="mailto:support@halcyra.example" onClick={onExternalLinkClick}>
        support
      </a>,
    );
    expect(click(screen.getByRole("link"))).toBe(true);
  });

  it("saves an image attachment as a download named for what it holds", async () => {
    const clicked: { href: string; download: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.href, download: this.download });
    });
    const made: Blob[] = [];
    // jsdom has no object URLs; the shell only downloads blob: addresses the page made.
    const { createObjectURL, revokeObjectURL } = URL;
    URL.createObjectURL = (blob: Blob) => (made.push(blob), "blob:halcyra://app/1");
    URL.revokeObjectURL = () => {};
    onTestFinished(() => {
      Object.assign(URL, { createObjectURL, revokeObjectURL });
    });
    installFakeBridge({});
    const url = `data:image/jpeg;base64,${btoa("\xff\xd8\xff jpeg bytes")}`;
    render(
      <AttachmentView
        attachment={{ type: "image", url, name: "Pasted-Screenshot-10-05-00.png" }}
        onPreview={() => {}}
        saveable
      />,
    );
    click(screen.getByRole("button", { name: "Download" }));
    expect(clicked).toEqual([{ href: "blob:halcyra://app/1", download: "Pasted-Screenshot-10-05-00.jpg" }]);
    expect(made[0]?.type).toBe("image/jpeg");
    expect(new Uint8Array(await made[0]!.arrayBuffer())[0]).toBe(0xff);
  });
});

describe("attachment files", () => {
  it.each([
    ["data:image/jpeg;base64,/9j/", "image/jpeg", 3],
    ["data:image/png;name=x.png;base64,iVBO", "image/png", 3],
    ["data:,plain%20text", "application/octet-stream", 10],
    ["data:image/jpeg;base64,not*base64", null, 0],
    ["https://example.com/a.jpg", null, 0],
  ])("%s gives a file of type %s", (url, type, size) => {
    const blob = blobFromDataUrl(url);
    expect(blob?.type ?? null).toBe(type);
    if (blob) expect(blob.size).toBe(size);
  });

  it.each([
    ["photo.png", "image/jpeg", "photo.jpg"],
    ["scan", "image/png", "scan.png"],
    ["", "image/jpeg", "attachment.jpg"],
    ["notes.txt", "text/plain", "notes.txt"],
  ])("%s holding %s is saved as %s", (name, type, expected) => {
    expect(attachmentFileName(name, type)).toBe(expected);
  });
});

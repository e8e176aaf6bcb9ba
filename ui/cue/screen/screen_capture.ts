// One still image of the desktop as base64 PNG: from the shell's capture helper in the desktop
// app, from the browser's screen-sharing picker in browser preview mode.
import { isDesktop, strictCall } from "../../core/platform/bridge";

export const uploadLimit = 9_000_000;
const maxPixels = 2_560_000;
const maxSide = 2560;

export function fittedFrameSize(w: number, h: number): { width: number; height: number } {
  if (!(w > 0) || !(h > 0))
    return { width: Math.max(1, Math.round(w) || 0), height: Math.max(1, Math.round(h) || 0) };
  let a = 1;
  if (w * h > maxPixels) a = Math.sqrt(maxPixels / (w * h));
  if (Math.max(w, h) * a > maxSide) a = maxSide / Math.max(w, h);
  if (a >= 1) return { width: w, height: h };
  return { width: Math.max(1, Math.floor(w * a)), height: Math.max(1, Math.floor(h * a)) };
}

export function shrinkScale(length: number): number {
  return Math.max(0.25, 0.9 * Math.sqrt(uploadLimit / length));
}

function stripPrefix(dataUrl: string): string {
  const comma = dataUrl.indexOf(",");
  return comma >= 0 ? dataUrl.slice(comma + 1) : dataUrl;
}

async function shrinkOnce(base64: string, scale: number): Promise<string> {
  const image = new Image();
  image.src = `data:image/png;base64,${base64}`;
  await image.decode();
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.floor(image.naturalWidth * scale));
  canvas.height = Math.max(1, Math.floor(image.naturalHeight * scale));
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no canvas");
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = "high";
  context.drawImage(image, 0, 0, canvas.width, canvas.height);
  return stripPrefix(canvas.toDataURL("image/png"));
}

export async function fitScreenshotForUpload(
  base64: string,
  shrink: (text: string, scale: number) => Promise<string> = shrinkOnce,
): Promise<string> {
  let text = base64;
  for (let round = 0; round < 3; round += 1) {
    if (text.length <= uploadLimit) break;
    try {
      text = await shrink(text, shrinkScale(text.length));
    } catch (error) {
      console.warn("[screen] could not shrink the capture; sending it as it is:", error);
      break;
    }
  }
  return text;
}

async function captureInBrowser(): Promise<string | null> {
  if (!navigator.mediaDevices || typeof navigator.mediaDevices.getDisplayMedia !== "function") {
    throw new Error("screen-unavailable");
  }
  const stream = await navigator.mediaDevices.getDisplayMedia({ video: { frameRate: 8 }, audio: false });
  try {
    const track = stream.getVideoTracks()[0];
    if (!track) return null;
    const video = document.createElement("video");
    video.muted = true;
    video.srcObject = stream;
    await video.play();
    await new Promise((resolve) => setTimeout(resolve, 80));
    const size = fittedFrameSize(video.videoWidth || 1280, video.videoHeight || 720);
    const canvas = document.createElement("canvas");
    canvas.width = size.width;
    canvas.height = size.height;
    canvas.getContext("2d")?.drawImage(video, 0, 0, size.width, size.height);
    return await fitScreenshotForUpload(stripPrefix(canvas.toDataURL("image/png")));
  } finally {
    for (const track of stream.getTracks()) track.stop();
  }
}

export async function captureScreenFrame(): Promise<string | null> {
  if (!isDesktop()) return captureInBrowser();
  const answer = await strictCall("capture_desktop_png");
  if (!answer) return null;
  return fitScreenshotForUpload(String(answer).replace(/\s+/g, ""));
}

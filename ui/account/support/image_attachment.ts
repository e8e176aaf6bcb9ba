// Image attachments are re-encoded as JPEG with the longer side at most 1200 pixels.

export const maxImageSide = 1200;
export const jpegQuality = 0.82;

export function scaledSize(
  width: number,
  height: number,
  limit = maxImageSide,
): { width: number; height: number } {
  const longer = Math.max(width, height);
  if (longer <= limit || longer === 0) return { width, height };
  const scale = limit / longer;
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("Could not read the image"));
    reader.readAsDataURL(file);
  });
}

function decode(dataUrl: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("The image could not be decoded"));
    image.src = dataUrl;
  });
}

// A picture that cannot be decoded keeps its original data URL.
export async function imageAttachmentUrl(file: Blob): Promise<string> {
  const original = await readAsDataUrl(file);
  try {
    const image = await decode(original);
    const size = scaledSize(image.naturalWidth, image.naturalHeight);
    const canvas = document.createElement("canvas");
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext("2d");
    if (!context) return original;
    context.drawImage(image, 0, 0, size.width, size.height);
    return canvas.toDataURL("image/jpeg", jpegQuality);
  } catch {
    return original;
  }
}

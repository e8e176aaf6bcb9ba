// The resize grip's drag turned into a requested window size.

export interface GripStart {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface OverlayResizeDetail {
  width: number;
  height?: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// Null while the pointer has moved under 2 pixels both ways.
export function gripResize(start: GripStart, x: number, y: number): OverlayResizeDetail | null {
  const dx = x - start.x;
  const dy = y - start.y;
  if (Math.abs(dx) < 2 && Math.abs(dy) < 2) return null;
  const width = clamp(Math.round(start.width + dx), 480, 2560);
  if (Math.abs(dy) < 2) return { width };
  return { width, height: clamp(Math.round(start.height + dy), 260, 1600) };
}

// The event's detail, or null when it is not a usable size.
export function parseResizeDetail(detail: unknown): OverlayResizeDetail | null {
  if (!detail || typeof detail !== "object") return null;
  const { width, height } = detail as { width?: unknown; height?: unknown };
  if (typeof width !== "number" || !Number.isFinite(width)) return null;
  if (height === undefined) return { width };
  if (typeof height !== "number" || !Number.isFinite(height)) return null;
  return { width, height };
}

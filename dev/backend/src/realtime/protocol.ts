// Phoenix channel frames as the hosted realtime service's JavaScript client
// speaks them: vsn 1.0.0 sends JSON objects, vsn 2.0.0 JSON arrays
// [join_ref, ref, topic, event, payload] plus a binary frame for broadcasts.
export interface Frame {
  join_ref: string | null;
  ref: string | null;
  topic: string;
  event: string;
  payload: Record<string, unknown>;
}

export type Vsn = "1.0.0" | "2.0.0";

const USER_BROADCAST_PUSH = 3;
const JSON_ENCODING = 1;

function object(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
}

function text(value: unknown): string | null {
  return typeof value === "string" ? value : typeof value === "number" ? String(value) : null;
}

/** A binary user broadcast: kind, five lengths, encoding, then the texts and the payload. */
function decodeBinary(data: Buffer): Frame | null {
  if (data.length < 7 || data[0] !== USER_BROADCAST_PUSH) return null;
  const [join_ref_len, ref_len, topic_len, event_len, meta_len, encoding] = [
    data[1]!,
    data[2]!,
    data[3]!,
    data[4]!,
    data[5]!,
    data[6]!,
  ];
  let offset = 7;
  const take = (length: number) => {
    const part = data.subarray(offset, offset + length).toString("utf8");
    offset += length;
    return part;
  };
  const join_ref = take(join_ref_len);
  const ref = take(ref_len);
  const topic = take(topic_len);
  const event = take(event_len);
  take(meta_len);
  const body = data.subarray(offset);
  let payload: unknown = null;
  if (encoding === JSON_ENCODING) {
    try {
      payload = JSON.parse(body.toString("utf8"));
    } catch {
      return null;
    }
  } else payload = { binary_bytes: body.length };
  return {
    join_ref: join_ref || null,
    ref: ref || null,
    topic,
    event: "broadcast",
    payload: { type: "broadcast", event, payload },
  };
}

/** The frame in a WebSocket message, or null when it is not one. */
export function decodeFrame(vsn: Vsn, data: Buffer, binary: boolean): Frame | null {
  if (binary) return vsn === "2.0.0" ? decodeBinary(data) : null;
  let value: unknown;
  try {
    value = JSON.parse(data.toString("utf8"));
  } catch {
    return null;
  }
  if (vsn === "2.0.0") {
    if (!Array.isArray(value) || value.length !== 5) return null;
    const [join_ref, ref, topic, event, payload] = value as unknown[];
    if (typeof topic !== "string" || typeof event !== "string") return null;
    return { join_ref: text(join_ref), ref: text(ref), topic, event, payload: object(payload) };
  }
  const frame = object(value);
  if (typeof frame.topic !== "string" || typeof frame.event !== "string") return null;
  return {
    join_ref: text(frame.join_ref),
    ref: text(frame.ref),
    topic: frame.topic,
    event: frame.event,
    payload: object(frame.payload),
  };
}

export function encodeFrame(vsn: Vsn, frame: Frame): string {
  if (vsn === "2.0.0")
    return JSON.stringify([frame.join_ref, frame.ref, frame.topic, frame.event, frame.payload]);
  return JSON.stringify(frame);
}

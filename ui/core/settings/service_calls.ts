// The few audio-service requests the settings make, addressed through the shell's record.
import { tolerantCall } from "../platform/bridge";

export async function postToAudioService(path: string, body: unknown): Promise<void> {
  const info = await tolerantCall("audio_service_info");
  if (!info?.http_port || !info.token) return;
  try {
    await fetch(`http://127.0.0.1:${info.http_port}${path}?token=${encodeURIComponent(info.token)}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch (error) {
    console.warn(`[native] audio service ${path} failed:`, error);
  }
}

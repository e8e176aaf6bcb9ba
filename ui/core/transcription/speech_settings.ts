// Build settings of the speech link.
import { backendConfig } from "../../account/backend/backend_contract";

function setting(value: string | undefined, fallback: string): string {
  const trimmed = (value ?? "").trim();
  return trimmed === "" ? fallback : trimmed;
}

export const speechSettings = {
  // Where the page's own streamer connects.
  streamUrl: backendConfig.speechUrl,
  // The only domain (with its subdomains) a grant may name as its speech address.
  providerDomain: setting(import.meta.env.VITE_HALCYRA_SPEECH_DOMAIN, "soniox.com").toLowerCase(),
};

// Telling meeting and virtual audio devices from real microphones by their names.

export const meetingDeviceWords = [
  "teams",
  "microsoft teams",
  "msteams",
  "zoom",
  "zoom audio",
  "zoom virtual",
  "meet",
  "google meet",
  "googlemeet",
  "hangouts",
  "webex",
  "cisco webex",
  "slack",
  "discord",
  "skype",
  "rustdesk",
  "anydesk",
  "teamviewer",
  "cable",
  "vb-audio",
  "virtual",
  "stereo mix",
  "voicemeeter",
  "blackhole",
  "soundflower",
  "remote",
  "screaming bee",
  "nvidia broadcast",
  "krisp",
  "discord audio",
  "loopback",
  "what u hear",
  "wave link",
  "sonar",
  "steelseries",
  "obs",
  "system audio",
  "line in",
];

export const headsetWords = [
  "headset",
  "headphone",
  "earphone",
  "airpod",
  "buds",
  "hands-free",
  "bluetooth",
  "wireless",
  "usb",
  "external",
  "hyperx",
  "logitech",
  "jabra",
  "bose",
  "sony",
  "sennheiser",
  "shure",
  "rode",
  "fifine",
  "yeti",
];

// The microphone session's own, shorter exclusion list, and its headset list.
export const micSessionExcludedWords = [
  "loopback",
  "stereo mix",
  "what u hear",
  "cable",
  "virtual",
  "mapper",
  "soundflower",
  "blackhole",
];
export const micSessionHeadsetWords = [...headsetWords, "steelseries"];

export function nameMatches(name: string, words: readonly string[]): boolean {
  const lower = name.toLowerCase();
  return words.some((word) => lower.includes(word));
}

export interface InputDevice {
  deviceId: string;
  label: string;
}

const isDefaultAlias = (device: InputDevice) =>
  device.deviceId === "default" || device.deviceId === "communications" || /^default\b/i.test(device.label);

// A headset-like input that is neither virtual nor the default alias; else null (the default microphone).
export function chooseMicrophone(
  inputs: InputDevice[],
  excluded: readonly string[] = meetingDeviceWords,
  preferred: readonly string[] = headsetWords,
): InputDevice | null {
  const real = inputs.filter((device) => !nameMatches(device.label, excluded));
  return real.find((device) => nameMatches(device.label, preferred) && !isDefaultAlias(device)) ?? null;
}

// For the page's own meters: the meeting device an input name reveals, else none.
export function chooseRemoteInput(inputs: InputDevice[]): InputDevice | null {
  return inputs.find((device) => nameMatches(device.label, meetingDeviceWords)) ?? null;
}

export function chooseLocalInput(inputs: InputDevice[]): InputDevice | null {
  const real = inputs.filter((device) => !nameMatches(device.label, meetingDeviceWords));
  return real.find((device) => nameMatches(device.label, headsetWords)) ?? real[0] ?? null;
}

import { describe, expect, it } from "vitest";
import {
  chooseLocalInput,
  chooseMicrophone,
  chooseRemoteInput,
  micSessionExcludedWords,
  micSessionHeadsetWords,
} from "./device_choice";
import { blocksToKeep } from "./mic_session";

const device = (deviceId: string, label: string) => ({ deviceId, label });
const builtIn = device("a", "Built-in Microphone");
const headset = device("b", "Jabra Evolve USB Headset");
const zoom = device("c", "ZoomAudioDevice (Zoom Virtual)");
const defaultHeadset = device("default", "Default - Jabra Evolve USB Headset");
const cable = device("d", "CABLE Output (VB-Audio Virtual Cable)");

describe("device choice", () => {
  it.each([
    ["a headset over the built-in microphone", [builtIn, headset], headset],
    ["not the default alias of the headset", [defaultHeadset, builtIn], null],
    [
      "never a virtual cable, even one named like a headset",
      [device("e", "Virtual USB headset"), builtIn],
      null,
    ],
    ["the default microphone when nothing is headset-like", [builtIn, zoom], null],
  ])("picks %s", (_, inputs, chosen) => {
    expect(chooseMicrophone(inputs)).toEqual(chosen);
  });

  it("uses the microphone session's own lists", () => {
    expect(
      chooseMicrophone(
        [device("f", "SteelSeries Arctis"), builtIn],
        micSessionExcludedWords,
        micSessionHeadsetWords,
      )?.deviceId,
    ).toBe("f");
    expect(chooseMicrophone([device("f", "SteelSeries Arctis"), builtIn])).toBeNull();
  });

  it("finds the meeting device for the Speakers meter and a real input for the Mic meter", () => {
    expect(chooseRemoteInput([builtIn, cable])).toEqual(cable);
    expect(chooseRemoteInput([builtIn])).toBeNull();
    expect(chooseLocalInput([zoom, builtIn, headset])).toEqual(headset);
    expect(chooseLocalInput([zoom, builtIn])).toEqual(builtIn);
  });

  it("keeps about three minutes of 4096-frame blocks", () => {
    expect(blocksToKeep(16000)).toBe(704);
    expect(blocksToKeep(48000)).toBe(2110);
  });
});

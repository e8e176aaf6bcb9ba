// Live captions in Chromium, in desktop mode through a fake bridge that points the page at the
// real audio service: espeak-ng speech played into the meeting-audio sink comes back as the
// "Interviewer" caption. Listening starts through the test hook until the session's own
// "Start Session" control exists. Everything runs twice: against a speech service answering
// whole utterances and against one streaming at the provider's pace, finals word by word.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { describe, it } from "node:test";
import {
  missingLiveAudio,
  playIntoSpeakers,
  speak,
  startAudioService,
  startPulse,
  startSpeechStandIn,
} from "../../../e2e/lib/live_audio.mjs";
import {
  flowSuite,
  keepScreenshot,
  launchBrowser,
  settled,
  signedInPage,
  startForFile,
  startStandIns,
  withFakeBridge,
} from "./harness.mjs";

// "a" twice, and "a" inside "about": word-by-word finals must keep every word.
const spoken = "Tell me about a project you led a team on";
const suite = flowSuite(missingLiveAudio());

for (const pace of ["utterance", "provider"]) {
  describe(`at the speech service's ${pace} pace`, suite, () => {
    // PulseAudio and the speech stand-in first: the audio service needs both, the bundle the
    // speech address.
    const env = startForFile(suite, async (running) => {
      const [pulse, speech] = await running.addAll([
        startPulse(),
        startSpeechStandIn([`${spoken}.`], { pace }),
      ]);
      const [service, stands] = await settled([
        startAudioService({ pulseEnv: pulse.env, speechUrl: speech.url }).then((service) =>
          running.add(service),
        ),
        startStandIns({ bundleEnv: { VITE_HALCYRA_SPEECH_URL: speech.url } }, running),
      ]);
      return { ...stands, pulse, speech, service, wav: await speak(spoken) };
    });

    // Desktop mode with the real audio service behind the fake bridge; the microphone stays off.
    function signedInDesktopPage() {
      return signedInPage(env, {
        label: "live",
        prepare: async (context) => {
          await context.addInitScript(() => localStorage.setItem("halcyraai.transcribe_mic", "off"));
          await withFakeBridge(context, { serviceInfo: env.service.info });
        },
      });
    }

    // The fake microphone loops its file: the pause lets the speech service hear the utterance end.
    async function withTrailingSilence(wav) {
      const padded = wav.replace(/\.wav$/, "-padded.wav");
      await promisify(execFile)("sox", [wav, padded, "pad", "0", "2"]);
      return padded;
    }

    const transcript = (page) => page.evaluate(() => window.__halcyraTest__.transcript());

    describe("live captions from the audio service", suite, () => {
      it("shows speech played into the meeting audio as the Interviewer caption", async () => {
        const { context, page } = await signedInDesktopPage();
        await page.evaluate(() => window.__halcyraTest__.startListening());
        await page.waitForFunction(
          () => window.__halcyraTest__.transcript().sttStatus === "connected",
          null,
          {
            timeout: 20000,
          },
        );
        await playIntoSpeakers(env.wav, env.pulse.env);
        await page.waitForFunction(
          () => /team on/i.test(window.__halcyraTest__.transcript().liveInterviewerText),
          null,
          { timeout: 20000 },
        );
        const state = await transcript(page);
        assert.equal(state.liveInterviewerText, `${spoken}.`);
        assert.equal(state.liveCandidateText, "");
        assert.equal(
          await page.getByRole("region", { name: "Interviewer caption" }).locator("p").innerText(),
          `${spoken}.`,
        );
        assert.ok(state.sttLogs.some((entry) => entry.message === "Connected to local audio service"));
        await keepScreenshot(page, `live-captions-${pace}`);
        await page.evaluate(() => window.__halcyraTest__.stopListening());
        await context.close();
      });
    });

    describe("live captions in a browser without the audio service", suite, () => {
      it("streams the page's own microphone to the speech service into the You caption", async () => {
        // Chromium's fake microphone plays the spoken file in a loop.
        const browser = await launchBrowser([
          "--use-fake-ui-for-media-stream",
          "--use-fake-device-for-media-stream",
          `--use-file-for-fake-audio-capture=${await withTrailingSilence(env.wav)}`,
          "--autoplay-policy=no-user-gesture-required",
        ]);
        try {
          const { context, page } = await signedInPage(
            { ...env, browser },
            { label: "live", contextOptions: { permissions: ["microphone"] } },
          );
          await page.evaluate(() => window.__halcyraTest__.startListening());
          page.on("console", (m) => process.env.LIVE_DEBUG && console.error("[page]", m.text()));
          await page
            .waitForFunction(
              () => /team on/i.test(window.__halcyraTest__.transcript().liveCandidateText),
              null,
              {
                timeout: 30000,
              },
            )
            .catch(async (error) => {
              if (process.env.LIVE_DEBUG) console.error(JSON.stringify(await transcript(page)));
              throw error;
            });
          const state = await transcript(page);
          assert.match(state.liveCandidateText, /^Tell me about a project you led a team on\./);
          assert.ok(
            state.sttLogs.some((entry) => entry.message === "Starting browser Soniox fallback client"),
          );
          assert.equal(
            await page.getByRole("region", { name: "You caption" }).locator("p").innerText(),
            state.liveCandidateText,
          );
          // The Mic meter measures the page's own microphone; no input names a meeting device. It
          // opens its own stream and starts again after a device change, so it may still be starting.
          await page.waitForFunction(
            () =>
              !/inactive/.test(
                document.querySelector('[role="meter"]')?.getAttribute("aria-label") ?? "inactive",
              ),
            null,
            { timeout: 5000 },
          );
          const meters = await page.evaluate(() =>
            [...document.querySelectorAll('[role="meter"]')].map((meter) => meter.getAttribute("aria-label")),
          );
          assert.match(meters[0], /^Mic: .+, level [0-5] of 5$/);
          assert.doesNotMatch(meters[0], /inactive/);
          assert.equal(meters[1], "Speakers: inactive, level 0 of 5");
          await page.evaluate(() => window.__halcyraTest__.stopListening());
          // Four seconds of the looped speech make a backup clip of speech: more than a bare header.
          const clipBytes = await page.evaluate(() => window.__halcyraTest__.recordBackupClip(4000));
          assert.ok(clipBytes > 44 + 2400 * 2, `clip of ${clipBytes} bytes`);
          await context.close();
        } finally {
          await browser.close();
        }
      });
    });
  });
}

// The cue turns the overlay shows, read through WebDriver, and the wait for n of them to finish.
import { waitFor } from './app.mjs';
import { pageText } from './signed_in.mjs';

export const turns = (app) =>
  app.session.execute(
    `return [...document.querySelectorAll("[data-testid=cue-turn]")].map((t) => ({
       pending: t.dataset.pending === "true",
       question: t.querySelector("[data-testid=cue-question]")?.innerText ?? "",
       answer: t.querySelector("[data-testid=cue-answer]")?.innerText ?? "",
       latency: t.querySelector("[data-testid=cue-latency]")?.innerText ?? "",
     }))`,
  );

// n finished turns (a finished turn shows its total time after the first-token time).
export const finishedTurns = (app, n, what) =>
  waitFor(
    async () => {
      const now = await turns(app);
      return now.length === n && now.every((t) => !t.pending && / · /.test(t.latency)) ? now : null;
    },
    { what, timeoutMs: 30000 },
  ).catch(async (error) => {
    throw new Error(`${error.message}; the page shows: ${await pageText(app)}`);
  });

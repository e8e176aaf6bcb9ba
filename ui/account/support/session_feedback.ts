// The after-session survey: five ratings and an optional comment, stored once per session.
import { backendHeaders } from "../backend/app_headers";
import { asRecord, readBody } from "../backend/answer_body";
import { authorizedFetch } from "../backend/authorized_fetch";
import { backendUrl, restTables } from "../backend/backend_contract";
import { getAccessToken, storedUserId } from "../backend/token_store";

export const feedbackQuestions = [
  { key: "transcription_rating", text: "How accurate was the audio transcription?" },
  { key: "speed_rating", text: "How fast did Cues arrive?" },
  { key: "relevance_rating", text: "How useful and relevant were the Cues?" },
  { key: "personalization_rating", text: "How well did the Cues reflect your experience?" },
  { key: "overall_rating", text: "How was the overall session experience?" },
] as const;

export const feedbackTexts = {
  unrated: "Please rate each area, or skip this survey.",
  noSession: "The saved session could not be found. Please try again.",
  signedOut: "Please sign in again to send feedback.",
  invalid: "Please rate all five areas.",
  failed: "We couldn't send your feedback. Your answers are still here; please try again.",
} as const;

export const maxCommentLength = 1500;
const timeoutMs = 15_000;

export type Ratings = (number | null)[];

export async function sendSessionFeedback(
  sessionId: string | null,
  ratings: Ratings,
  comment: string,
): Promise<{ ok: true } | { ok: false; error: string }> {
  if (ratings.length !== 5 || ratings.some((rating) => rating === null))
    return { ok: false, error: feedbackTexts.unrated };
  if (!sessionId) return { ok: false, error: feedbackTexts.noSession };
  const uid = storedUserId();
  const token = getAccessToken();
  if (!uid || !token) return { ok: false, error: feedbackTexts.signedOut };
  if (
    !ratings.every((rating) => Number.isInteger(rating) && (rating as number) >= 1 && (rating as number) <= 5)
  ) {
    return { ok: false, error: feedbackTexts.invalid };
  }
  const record: Record<string, unknown> = {
    user_id: uid,
    session_id: sessionId,
    comment: comment.slice(0, maxCommentLength),
  };
  feedbackQuestions.forEach((question, index) => {
    record[question.key] = ratings[index];
  });
  try {
    const response = await authorizedFetch(backendUrl(restTables.sessionFeedback), (accessToken) => ({
      method: "POST",
      headers: { ...backendHeaders(accessToken), Prefer: "return=minimal" },
      body: JSON.stringify(record),
      signal: AbortSignal.timeout(timeoutMs),
    }));
    if (response.ok) return { ok: true };
    // Feedback for this session is already stored: that is what the user wanted.
    if (response.status === 409 && asRecord(await readBody(response))?.code === "23505") return { ok: true };
    return { ok: false, error: feedbackTexts.failed };
  } catch {
    return { ok: false, error: feedbackTexts.failed };
  }
}

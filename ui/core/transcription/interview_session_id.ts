// The id of the current interview session: the turn store keeps it (and replaces a stored
// value that is not a UUID).
export { currentSessionId as currentInterviewSessionId } from "../turns/session_id";

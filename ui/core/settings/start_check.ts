// The system check as the live session runs it at Start: the same gathering and rules as the
// dialog, keeping only the problems of status "error".
import { gatherCheckInputs } from "./gather_checks";
import { computeChecks, type Check } from "./system_check";

export async function systemCheckErrors(): Promise<Check[]> {
  return computeChecks(await gatherCheckInputs()).filter((check) => check.status === "error");
}

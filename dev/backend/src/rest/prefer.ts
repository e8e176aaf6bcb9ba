// The Prefer request header: return=, resolution=, count=, missing=.
export interface Preferences {
  return: "minimal" | "representation" | "headers-only" | null;
  resolution: "merge-duplicates" | "ignore-duplicates" | null;
  count: "exact" | null;
}

export function parsePrefer(header: string | undefined): Preferences {
  const preferences: Preferences = { return: null, resolution: null, count: null };
  for (const token of (header ?? "").split(",")) {
    const [name = "", value = ""] = token
      .trim()
      .split("=")
      .map((part) => part.trim());
    if (name === "return" && (value === "minimal" || value === "representation" || value === "headers-only"))
      preferences.return = value;
    else if (name === "resolution" && (value === "merge-duplicates" || value === "ignore-duplicates"))
      preferences.resolution = value;
    // planned and estimated counts are exact here: the tables are small
    else if (name === "count" && (value === "exact" || value === "planned" || value === "estimated"))
      preferences.count = "exact";
  }
  return preferences;
}

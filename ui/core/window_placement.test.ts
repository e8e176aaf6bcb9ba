import { describe, expect, it } from "vitest";
import { placeInWorkArea } from "./window_placement";

// A 1080-pixel screen with a 32-pixel top bar: the work area is 32 to 1080.
const area = { top: 32, height: 1048 };

describe("placing the window as it changes height", () => {
  it.each([
    ["grows downward where there is room", 100, 400, null, { height: 400, top: null, displacedFrom: null }],
    // Dragged to the bottom: 900 + 400 would pass 1080, so it rises to 680.
    ["rises just enough near the bottom", 900, 400, null, { height: 400, top: 680, displacedFrom: 900 }],
    ["never rises past the work area's top", 900, 1048, null, { height: 1048, top: 32, displacedFrom: 900 }],
    [
      "is held to the work area's height; the dialog scrolls",
      500,
      1500,
      null,
      { height: 1048, top: 32, displacedFrom: 500 },
    ],
    // Raised to 680 for a dialog from 900; the dialog closes and 120 fits at 900 again.
    [
      "goes back where the user left it once it fits there",
      680,
      120,
      900,
      { height: 120, top: 900, displacedFrom: null },
    ],
    [
      "stays raised while it still does not fit there",
      680,
      400,
      900,
      { height: 400, top: null, displacedFrom: 900 },
    ],
  ] as const)("%s", (_name, top, height, displacedFrom, expected) => {
    expect(placeInWorkArea({ height, top, area, displacedFrom })).toEqual(expected);
  });
});

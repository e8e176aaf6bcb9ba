import { describe, expect, it } from "vitest";
import { tokenWith } from "../../core/testing/fake_backend";
import { expiryFromToken } from "./jwt";

describe("expiryFromToken", () => {
  it.each([
    ["a token with an exp claim", tokenWith({ sub: "u1", exp: 1893456000 }), 1893456000],
    ["a fractional exp", tokenWith({ exp: 1893456000.9 }), 1893456000],
    ["no exp claim", tokenWith({ sub: "u1" }), 0],
    ["exp as text", tokenWith({ exp: "1893456000" }), 0],
    ["two parts only", "aaa.bbb", 0],
    ["four parts", "a.b.c.d", 0],
    ["a payload that is not base64 JSON", "aaa.!!!.ccc", 0],
    ["a payload that is JSON but not an object", `x.${btoa("42")}.y`, 0],
    ["empty", "", 0],
    ["null", null, 0],
  ])("%s", (_label, token, expected) => {
    expect(expiryFromToken(token)).toBe(expected);
  });

  it("decodes base64url payloads that use - and _ and UTF-8 text", () => {
    const token = tokenWith({ exp: 2000000000, n: "~~~???", name: "Zoë Ünïcødé" });
    expect(token.split(".")[1]).toMatch(/[-_]/);
    expect(expiryFromToken(token)).toBe(2000000000);
  });
});

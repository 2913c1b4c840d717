import { describe, expect, it } from "vitest";
import {
  checkVersion,
  codePoints,
  composeVersion,
  kIntroductionMissing,
  kLinkNotHttps,
  kTableWarning,
  kVersionTooLong,
  needsPlainText,
  type VersionSource,
} from "./version";

const source = (changes: Partial<VersionSource> = {}): VersionSource => ({
  title: "Trail report",
  markdown: "Body",
  template: "article",
  introduction: "",
  link: "",
  ...changes,
});

describe("platform version checks", () => {
  const cases: Array<[string, Parameters<typeof checkVersion>, string, number]> = [
    ["X at its limit", ["x", "a".repeat(280)], "280 characters. Advisory check: 280. Review this version before copying.", 0],
    ["X over its limit", ["x", "a".repeat(281)], "281 characters. Advisory check: 280. 1 checks need review.", 1],
    ["Medium has no limit", ["medium", "a".repeat(9000)], "9000 characters. Review this version before copying.", 0],
    ["emoji count once", ["x", "😀".repeat(280)], "280 characters. Advisory check: 280. Review this version before copying.", 0],
    ["image in the source", ["zhihu", "text", "![a](b.png)"], "4 characters. 1 checks need review.", 1],
    ["math span", ["zhihu", "cost $x+y$ here"], "15 characters. 1 checks need review.", 1],
    ["math block line", ["zhihu", "$$\nx\n$$"], "7 characters. 1 checks need review.", 1],
    ["table on LinkedIn", ["linkedin", "| a | b |"], "9 characters. Advisory check: 3000. 1 checks need review.", 1],
    ["table on Medium is not checked", ["medium", "| a | b |"], "9 characters. Review this version before copying.", 0],
  ];
  it.each(cases)("%s", (_name, args, status, warnings) => {
    const checks = checkVersion(...args);
    expect(checks.status).toBe(status);
    expect(checks.warnings).toHaveLength(warnings);
  });

  it("words the size advisory per platform", () => {
    expect(checkVersion("x", "a".repeat(281)).warnings[0]).toBe(
      "This version exceeds the 280-character check for a standard X post. Shorten it or choose the platform article editor. Account-specific limits can differ.",
    );
    expect(checkVersion("linkedin", "a".repeat(3001)).warnings[0]).toContain("standard linkedin post.");
    expect(checkVersion("linkedin", "| x |").warnings).toEqual([kTableWarning]);
  });

  it("counts code points", () => {
    expect(codePoints("a😀é")).toBe(3);
  });
});

describe("composing a version", () => {
  it("keeps Markdown under a heading for article platforms", () => {
    expect(composeVersion("medium", source(), null)).toBe("# Trail report\n\nBody");
    expect(needsPlainText("medium", "article")).toBe(false);
  });

  it("uses the plain text elsewhere", () => {
    expect(needsPlainText("linkedin", "article")).toBe(true);
    expect(composeVersion("linkedin", source(), "\n• first\n• second\n")).toBe("Trail report\n\n• first\n• second");
  });

  it("joins title, introduction and link for short versions", () => {
    expect(composeVersion("linkedin", source({ template: "teaser", introduction: "  Read this  " }), null)).toBe(
      "Trail report\n\nRead this",
    );
    expect(
      composeVersion("x", source({ template: "discussion", introduction: "Why?", link: "HTTPS://a.example/t" }), null),
    ).toBe("Trail report\n\nWhy?\n\nHTTPS://a.example/t");
  });

  const refusals: Array<[string, Partial<VersionSource>, string]> = [
    ["teaser without introduction", { template: "teaser", introduction: "  " }, kIntroductionMissing],
    ["http link", { link: "http://a.example" }, kLinkNotHttps],
    ["link with a space", { link: "https://a.example/x y" }, kLinkNotHttps],
    ["bare scheme", { link: "https://" }, kLinkNotHttps],
    ["too long", { markdown: "m".repeat(262_144) }, kVersionTooLong],
  ];
  it.each(refusals)("refuses a %s", (_name, changes, message) => {
    expect(() => composeVersion("medium", source(changes), null)).toThrow(message);
  });
});

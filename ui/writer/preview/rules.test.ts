import { describe, expect, it } from "vitest";
import {
  chunkSizes,
  classifyLink,
  countText,
  kPreviewCeiling,
  lastAtMost,
  mayRequest,
  outlinePadding,
  wantsPreview,
} from "./rules";

describe("countText", () => {
  it.each([
    { characters: 0, kind: "Markdown", locale: "en-US", expected: "0 characters · Markdown · UTF-8" },
    { characters: 1234567, kind: "Markdown", locale: "en-US", expected: "1,234,567 characters · Markdown · UTF-8" },
    { characters: 1234, kind: "Plain text", locale: "de-DE", expected: "1.234 characters · Plain text · UTF-8" },
    { characters: 999, kind: "Plain text", locale: "en-US", expected: "999 characters · Plain text · UTF-8" },
  ])("$characters in $locale as $kind", ({ characters, kind, locale, expected }) => {
    expect(countText(characters, kind, locale)).toBe(expected);
  });
});

describe("request decision", () => {
  it.each([
    { inFlight: false, pending: true, composing: false, expected: true },
    { inFlight: true, pending: true, composing: false, expected: false },
    { inFlight: false, pending: false, composing: false, expected: false },
    { inFlight: false, pending: true, composing: true, expected: false },
  ])("in flight $inFlight, pending $pending, composing $composing → $expected", (row) => {
    expect(mayRequest(row)).toBe(row.expected);
  });

  it.each([
    { mode: "source", length: 10, expected: false },
    { mode: "split", length: 10, expected: true },
    { mode: "read", length: kPreviewCeiling, expected: true },
    { mode: "read", length: kPreviewCeiling + 1, expected: false },
    { mode: "split", length: 0, expected: true },
  ] as const)("$mode with $length code units → preview $expected", ({ mode, length, expected }) => {
    expect(wantsPreview(mode, length)).toBe(expected);
  });
});

describe("outlinePadding", () => {
  it.each([
    { level: 1, expected: 12 },
    { level: 2, expected: 22 },
    { level: 6, expected: 62 },
  ])("level $level → $expected px", ({ level, expected }) => {
    expect(outlinePadding(level)).toBe(expected);
  });
});

describe("chunkSizes", () => {
  it.each([
    { blocks: 0, expected: [0] },
    { blocks: 1, expected: [1] },
    { blocks: 64, expected: [64] },
    { blocks: 65, expected: [32, 32, 1] },
    { blocks: 100, expected: [32, 32, 32, 4] },
    { blocks: 128, expected: [32, 32, 32, 32] },
  ])("$blocks blocks → $expected", ({ blocks, expected }) => {
    expect(chunkSizes(blocks)).toEqual(expected);
  });
});

describe("lastAtMost", () => {
  const lines = [1, 3, 3, 7, 12];
  it.each([
    { line: 0, expected: -1 },
    { line: 1, expected: 0 },
    { line: 2, expected: 0 },
    { line: 3, expected: 2 },
    { line: 11, expected: 3 },
    { line: 12, expected: 4 },
    { line: 500, expected: 4 },
  ])("line $line → index $expected", ({ line, expected }) => {
    expect(lastAtMost(lines.length, (index) => lines[index] ?? 0, line)).toBe(expected);
  });

  it("finds nothing in an empty list", () => {
    expect(lastAtMost(0, () => 0, 5)).toBe(-1);
  });
});

describe("classifyLink", () => {
  it.each([
    { href: "#intro", expected: { kind: "fragment", name: "intro" } },
    { href: "#caf%C3%A9", expected: { kind: "fragment", name: "café" } },
    { href: "#%E0%A4%A", expected: { kind: "fragment", name: "" } },
    { href: "#", expected: { kind: "fragment", name: "" } },
    { href: "https://example.org/a?b=1", expected: { kind: "web", url: "https://example.org/a?b=1" } },
    { href: "HTTP://EXAMPLE.ORG", expected: { kind: "web", url: "HTTP://EXAMPLE.ORG" } },
    { href: "javascript:alert(1)", expected: { kind: "other" } },
    { href: "file:///etc/passwd", expected: { kind: "other" } },
    { href: "mailto:someone@example.org", expected: { kind: "other" } },
    { href: "notes/other.md", expected: { kind: "other" } },
    { href: " https://example.org", expected: { kind: "other" } },
    { href: null, expected: { kind: "other" } },
  ])("$href", ({ href, expected }) => {
    expect(classifyLink(href)).toEqual(expected);
  });
});

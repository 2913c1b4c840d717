import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { kSettleMs, PlainTexts } from "./plain-text";

describe("PlainTexts", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("asks once per text, and again after a failure", async () => {
    const ask = vi.fn(async (markdown: string) => {
      if (markdown === "bad") {
        throw new Error("Content exceeds 256 KiB.");
      }
      return `plain ${markdown}`;
    });
    const texts = new PlainTexts(ask);
    await expect(texts.of("a")).resolves.toBe("plain a");
    await expect(texts.of("a")).resolves.toBe("plain a");
    await expect(texts.of("b")).resolves.toBe("plain b");
    await expect(texts.of("bad")).rejects.toThrow("Content exceeds 256 KiB.");
    await expect(texts.of("bad")).rejects.toThrow("Content exceeds 256 KiB.");
    expect(ask.mock.calls.map(([markdown]) => markdown)).toEqual(["a", "b", "bad", "bad"]);
  });

  it("asks ahead only for the settled text, and only while a card wants it", async () => {
    const ask = vi.fn(async (markdown: string) => `plain ${markdown}`);
    const texts = new PlainTexts(ask);
    let markdown = "draft";
    let wanted = true;
    texts.warmSoon(() => markdown, () => wanted);
    vi.advanceTimersByTime(kSettleMs - 1);
    markdown = "final";
    texts.warmSoon(() => markdown, () => wanted);
    vi.advanceTimersByTime(kSettleMs);
    expect(ask.mock.calls).toEqual([["final"]]);
    await expect(texts.of("final")).resolves.toBe("plain final");
    expect(ask).toHaveBeenCalledTimes(1);

    wanted = false;
    markdown = "later";
    texts.warmSoon(() => markdown, () => wanted);
    vi.advanceTimersByTime(kSettleMs);
    expect(ask).toHaveBeenCalledTimes(1);
  });
});

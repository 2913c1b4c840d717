import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ConversionJob } from "../export/conversion-job";
import { cleanMessage, ConversionCancelled } from "../lib/messages";
import { cancelAfter } from "./import-limit";

describe("cancelAfter", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    { elapsed: 179_999, cancelled: false },
    { elapsed: 180_000, cancelled: true },
    { elapsed: 400_000, cancelled: true },
  ])("after $elapsed ms the import's job is cancelled: $cancelled", ({ elapsed, cancelled }) => {
    const job = new ConversionJob();
    cancelAfter(job);
    vi.advanceTimersByTime(elapsed);
    expect(job.cancelled).toBe(cancelled);
  });

  it("a timed-out job refuses to run and reads as a cancellation", async () => {
    const job = new ConversionJob();
    cancelAfter(job, 50);
    vi.advanceTimersByTime(50);
    const failure = await job.run(async () => "never", () => undefined).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ConversionCancelled);
    expect(cleanMessage(failure)).toBe("Conversion cancelled.");
  });

  it("a stopped clock never cancels", () => {
    const job = new ConversionJob();
    const stop = cancelAfter(job, 50);
    vi.advanceTimersByTime(49);
    stop();
    vi.advanceTimersByTime(1_000_000);
    expect(job.cancelled).toBe(false);
  });
});

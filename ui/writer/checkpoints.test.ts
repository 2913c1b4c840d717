import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CheckpointScheduler } from "./checkpoints";

describe("CheckpointScheduler", () => {
  let flushes: number[];
  let composing: boolean;
  let scheduler: CheckpointScheduler;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    flushes = [];
    composing = false;
    scheduler = new CheckpointScheduler(
      {
        now: () => Date.now(),
        setTimeout: (callback, delay) => Number(setTimeout(callback, delay)),
        clearTimeout: (handle) => clearTimeout(handle),
      },
      () => composing,
      () => flushes.push(Date.now()),
    );
  });

  afterEach(() => vi.useRealTimers());

  it("flushes 800 ms after the last edit", () => {
    scheduler.schedule();
    vi.advanceTimersByTime(500);
    scheduler.schedule();
    vi.advanceTimersByTime(799);
    expect(flushes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(flushes).toEqual([1300]);
  });

  it("flushes at most 2 s after the first edit of a steady burst", () => {
    for (let time = 0; time < 3000; time += 100) {
      scheduler.schedule();
      vi.advanceTimersByTime(100);
    }
    expect(flushes[0]).toBe(2000);
  });

  it("starts a new burst after a flush", () => {
    scheduler.schedule();
    vi.advanceTimersByTime(800);
    scheduler.schedule();
    vi.advanceTimersByTime(800);
    expect(flushes).toEqual([800, 1600]);
  });

  it("never flushes during a composition", () => {
    composing = true;
    scheduler.schedule();
    vi.advanceTimersByTime(5000);
    expect(flushes).toEqual([]);
    expect(scheduler.pending).toBe(false);
  });

  it("forgets a cancelled checkpoint", () => {
    scheduler.schedule();
    scheduler.cancel();
    vi.advanceTimersByTime(5000);
    expect(flushes).toEqual([]);
  });
});

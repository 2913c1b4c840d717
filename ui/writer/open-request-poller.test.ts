import { describe, expect, it } from "vitest";
import type { OpenRequest } from "../lib/host";
import { OpenRequestPoller } from "./open-request-poller";

/** A host queue and a Writer that accepts every request. */
function harness(queue: OpenRequest[], options: { canPoll?: () => boolean; failTake?: boolean } = {}) {
  const taken: number[] = [];
  const errors: string[] = [];
  let asked = 0;
  let pendingHook: (() => void) | null = null;
  const poller = new OpenRequestPoller({
    canPoll: options.canPoll ?? (() => true),
    pendingOpen: async () => {
      asked += 1;
      pendingHook?.();
      return queue[0] ?? null;
    },
    take: async (request) => {
      if (options.failTake) {
        throw new Error("Could not open this document. Check its size, encoding and permissions.");
      }
      queue.shift();
      taken.push(request.id);
    },
    showError: (failure) => errors.push(String(failure)),
  });
  return {
    poller,
    taken,
    errors,
    asked: () => asked,
    onPending: (hook: () => void) => (pendingHook = hook),
  };
}

describe("OpenRequestPoller", () => {
  it("takes queued requests one per poll, then disarms on an empty queue", async () => {
    const test = harness([{ id: 1, name: "a.md" }, { id: 2, name: "b.md" }, { id: 3, name: "c.md" }]);
    for (let round = 0; round < 5; round += 1) {
      await test.poller.poll();
    }
    expect(test.taken).toEqual([1, 2, 3]);
    expect(test.poller.armed).toBe(false);
    expect(test.asked()).toBe(4);
  });

  it("sleeps while disarmed and wakes on the next hand-over", async () => {
    const queue: OpenRequest[] = [];
    const test = harness(queue);
    await test.poller.poll();
    expect(test.poller.armed).toBe(false);
    queue.push({ id: 7, name: "late.md" });
    await test.poller.poll();
    expect(test.taken).toEqual([]);
    await test.poller.handOver();
    expect(test.taken).toEqual([7]);
  });

  it("stays armed when a hand-over arrives while the empty answer is on its way", async () => {
    const test = harness([]);
    test.onPending(() => {
      test.onPending(() => undefined);
      void test.poller.handOver();
    });
    await test.poller.poll();
    expect(test.poller.armed).toBe(true);
  });

  it("runs one poll at a time", async () => {
    const test = harness([{ id: 1, name: "a.md" }]);
    await Promise.all([test.poller.poll(), test.poller.poll(), test.poller.poll()]);
    expect(test.asked()).toBe(1);
  });

  it("skips polls while the Writer is busy or a dialog is open", async () => {
    let free = false;
    const test = harness([{ id: 1, name: "a.md" }], { canPoll: () => free });
    await test.poller.poll();
    expect(test.asked()).toBe(0);
    free = true;
    await test.poller.poll();
    expect(test.taken).toEqual([1]);
  });

  it("disarms and shows the error when taking a request fails", async () => {
    const test = harness([{ id: 1, name: "gone.md" }], { failTake: true });
    await test.poller.poll();
    expect(test.poller.armed).toBe(false);
    expect(test.errors).toEqual(["Error: Could not open this document. Check its size, encoding and permissions."]);
  });
});

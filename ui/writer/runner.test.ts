import { describe, expect, it } from "vitest";
import { OperationRunner } from "./runner";

function harness() {
  const events: string[] = [];
  const runner = new OperationRunner({
    setBusy: (busy) => events.push(busy ? "busy" : "idle"),
    showError: (failure) => events.push(`error ${String(failure)}`),
    afterOperation: () => events.push("after"),
  });
  return { runner, events };
}

describe("OperationRunner", () => {
  it("ignores a second operation while one runs", async () => {
    const { runner, events } = harness();
    let release = () => undefined as void;
    const first = runner.run(() => new Promise<void>((resolve) => (release = resolve)));
    await runner.run(async () => void events.push("second"));
    expect(runner.busy).toBe(true);
    release();
    await first;
    expect(events).toEqual(["busy", "idle", "after"]);
    expect(runner.count).toBe(1);
  });

  it("shows a thrown error and always ends the operation", async () => {
    const { runner, events } = harness();
    await runner.run(async () => {
      throw "The file changed outside Quorvello. Use Save as to keep your draft.";
    });
    expect(events).toEqual([
      "busy",
      "error The file changed outside Quorvello. Use Save as to keep your draft.",
      "idle",
      "after",
    ]);
    expect(runner.busy).toBe(false);
  });

  it("counts every started operation", async () => {
    const { runner } = harness();
    await runner.run(async () => undefined);
    await runner.run(async () => undefined);
    expect(runner.count).toBe(2);
  });
});

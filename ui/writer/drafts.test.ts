import { describe, expect, it } from "vitest";
import { draftDetails, recoverableDrafts } from "./drafts";

const record = (id: string, updatedAt: number, extra: object = {}) => ({
  id,
  name: `${id}.md`,
  text: `text of ${id}`,
  updatedAt,
  ...extra,
});

describe("recoverableDrafts", () => {
  it("offers other windows' records, newest first", () => {
    const records = [record("old", 10), record("mine", 99), record("new", 50)];
    expect(recoverableDrafts(records, "mine").map((draft) => draft.id)).toEqual(["new", "old"]);
  });

  it.each([
    { name: "text not a string", bad: record("x", 1, { text: 5 }) },
    { name: "name not a string", bad: record("x", 1, { name: null }) },
    { name: "id not a string", bad: record("x", 1, { id: 7 }) },
    { name: "not an object", bad: "draft" },
    { name: "null", bad: null },
  ])("skips a record whose $name", ({ bad }) => {
    expect(recoverableDrafts([bad, record("ok", 1)], "mine").map((draft) => draft.id)).toEqual(["ok"]);
  });

  it("shows the name and the formatted time", () => {
    expect(draftDetails(record("notes", 1234), (time) => `at ${time}`)).toBe("notes.md · at 1234");
  });
});

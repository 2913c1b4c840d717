// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { Outline } from "./outline";

describe("Outline", () => {
  let root: HTMLElement;
  let selected: number[];
  let outline: Outline;

  beforeEach(() => {
    document.body.innerHTML = '<nav id="outline"></nav>';
    root = document.getElementById("outline") as HTMLElement;
    selected = [];
    outline = new Outline(root, (line) => selected.push(line));
  });

  it("shows one button per heading, indented by level, that reports its line", () => {
    expect(
      outline.show([
        { text: "Title", line: 1, level: 1 },
        { text: "Part *one*", line: 5, level: 2 },
        { text: "Detail", line: 9, level: 6 },
      ]),
    ).toBe(true);
    const buttons = Array.from(root.querySelectorAll("button"));
    expect(buttons.map((button) => [button.textContent, button.style.paddingLeft])).toEqual([
      ["Title", "12px"],
      ["Part *one*", "22px"],
      ["Detail", "62px"],
    ]);
    buttons[1]?.click();
    expect(selected).toEqual([5]);
  });

  it("keeps its buttons while the headings stay the same", () => {
    const headings = [{ text: "Title", line: 1, level: 1 }];
    outline.show(headings);
    const first = root.querySelector("button");
    expect(outline.show([{ text: "Title", line: 1, level: 1 }])).toBe(false);
    expect(root.querySelector("button")).toBe(first);
    expect(outline.show([{ text: "Title", line: 2, level: 1 }])).toBe(true);
    expect(root.querySelector("button")).not.toBe(first);
  });

  it("is emptied by clear and rebuilt by the next headings even when they equal the old ones", () => {
    const headings = [{ text: "Title", line: 1, level: 1 }];
    outline.show(headings);
    outline.clear();
    expect(root.childNodes).toHaveLength(0);
    expect(outline.show(headings)).toBe(true);
    expect(root.querySelectorAll("button")).toHaveLength(1);
  });

  it("headings text is never read as markup", () => {
    outline.show([{ text: "<img src=x onerror=alert(1)>", line: 1, level: 1 }]);
    expect(root.querySelector("img")).toBeNull();
    expect(root.textContent).toBe("<img src=x onerror=alert(1)>");
  });
});

import { describe, expect, it } from "vitest";
import { ariaShortcut, isMacPlatform, matchShortcut, shortcutHint, type KeyPress } from "./shortcuts";

const press = (key: string, modifiers: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...modifiers,
});

describe("matchShortcut", () => {
  it.each([
    { name: "Ctrl+S", event: press("s", { ctrlKey: true }), mac: false, expected: "save" },
    { name: "Ctrl+Shift+S", event: press("S", { ctrlKey: true, shiftKey: true }), mac: false, expected: "save-as" },
    { name: "Ctrl+O", event: press("o", { ctrlKey: true }), mac: false, expected: "open" },
    { name: "Ctrl+N", event: press("n", { ctrlKey: true }), mac: false, expected: "new" },
    { name: "Ctrl+F", event: press("f", { ctrlKey: true }), mac: false, expected: "find" },
    { name: "Cmd+S on macOS", event: press("s", { metaKey: true }), mac: true, expected: "save" },
    { name: "Ctrl+S on macOS", event: press("s", { ctrlKey: true }), mac: true, expected: null },
    { name: "Meta+S elsewhere", event: press("s", { metaKey: true }), mac: false, expected: null },
    { name: "Ctrl+Alt+S", event: press("s", { ctrlKey: true, altKey: true }), mac: false, expected: null },
    { name: "plain S", event: press("s"), mac: false, expected: null },
    { name: "Ctrl+B", event: press("b", { ctrlKey: true }), mac: false, expected: null },
  ])("$name → $expected", ({ event, mac, expected }) => {
    expect(matchShortcut(event, mac)).toBe(expected);
  });
});

describe("hints", () => {
  it.each([
    { platform: "MacIntel", mac: true },
    { platform: "macOS", mac: true },
    { platform: "Linux x86_64", mac: false },
    { platform: "Win32", mac: false },
  ])("$platform is macOS: $mac", ({ platform, mac }) => {
    expect(isMacPlatform(platform)).toBe(mac);
  });

  it("writes the hint and the accessible shortcut", () => {
    expect(shortcutHint(false, "o")).toBe("Ctrl O");
    expect(shortcutHint(true, "o")).toBe("⌘ O");
    expect(ariaShortcut(false, "O")).toBe("Control+o");
    expect(ariaShortcut(true, "s")).toBe("Meta+s");
  });
});

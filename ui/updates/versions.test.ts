import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { compareVersions, isValidVersion, kRunningVersion, kUnsupportedVersion } from "./versions";

describe("isValidVersion", () => {
  it.each([
    ["0.5.0", true],
    ["10.20.30", true],
    ["999999.999999.999999", true],
    ["01.2.3", false],
    ["1.02.3", false],
    ["1.2", false],
    ["1.2.3.4", false],
    ["1234567.0.0", false],
    ["1.2.3-beta", false],
    ["", false],
    [" 1.2.3", false],
    [6, false],
    [null, false],
  ])("%s → %s", (value, valid) => {
    expect(isValidVersion(value)).toBe(valid);
  });
});

describe("compareVersions", () => {
  it.each([
    ["0.5.0", "0.6.0", -1],
    ["0.10.0", "0.9.0", 1],
    ["0.6.1", "0.6.0", 1],
    ["2.3.4", "2.3.4", 0],
    ["10.0.0", "9.99.99", 1],
  ])("%s against %s", (left, right, sign) => {
    expect(Math.sign(compareVersions(left, right))).toBe(sign);
  });

  it("refuses an invalid version", () => {
    expect(() => compareVersions("1.2", "1.2.3")).toThrow(kUnsupportedVersion);
  });

  it("knows the version the build declares", () => {
    const cmake = readFileSync(fileURLToPath(new URL("../../CMakeLists.txt", import.meta.url)), "utf8");
    expect(cmake).toContain(`project(quorvello VERSION ${kRunningVersion} `);
  });
});

// Release versions: three decimal numbers without leading zeros, compared number by number.

/** The version of this build; the C++ side takes it from the top CMakeLists.txt. */
export const kRunningVersion = "0.5.0";

export const kUnsupportedVersion = "Unsupported release version.";

const kVersionPattern = /^(0|[1-9][0-9]{0,5})\.(0|[1-9][0-9]{0,5})\.(0|[1-9][0-9]{0,5})$/;

/** True for "1.2.3": three numbers, no leading zeros, at most six digits each. */
export function isValidVersion(value: unknown): value is string {
  return typeof value === "string" && kVersionPattern.test(value);
}

/** Negative, zero or positive as `left` is older, equal or newer; throws for an invalid one. */
export function compareVersions(left: string, right: string): number {
  const a = kVersionPattern.exec(left);
  const b = kVersionPattern.exec(right);
  if (a === null || b === null) {
    throw new Error(kUnsupportedVersion);
  }
  for (let index = 1; index <= 3; index += 1) {
    const difference = Number(a[index]) - Number(b[index]);
    if (difference !== 0) {
      return difference;
    }
  }
  return 0;
}

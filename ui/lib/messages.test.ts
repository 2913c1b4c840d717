import { describe, expect, it } from "vitest";
import { cleanMessage, ConversionCancelled } from "./messages";

describe("cleanMessage", () => {
  it.each([
    { failure: "Choose a file name.", expected: "Choose a file name." },
    { failure: "Error: The file changed outside Quorvello.", expected: "The file changed outside Quorvello." },
    { failure: "Error: TypeError:   Broken input.", expected: "Broken input." },
    { failure: "DOMException: AbortError: Stopped.", expected: "Stopped." },
    { failure: new Error("Disk full."), expected: "Disk full." },
    { failure: new TypeError("Error: Bad value."), expected: "Bad value." },
    { failure: { message: "From a record." }, expected: "From a record." },
    { failure: "   ", expected: "This operation could not be completed. Try again." },
    { failure: "Error:", expected: "This operation could not be completed. Try again." },
    { failure: undefined, expected: "This operation could not be completed. Try again." },
    { failure: "Not an Error: label in the middle.", expected: "Not an Error: label in the middle." },
    { failure: new ConversionCancelled(), expected: "Conversion cancelled." },
  ])("$failure → $expected", ({ failure, expected }) => {
    expect(cleanMessage(failure)).toBe(expected);
  });
});

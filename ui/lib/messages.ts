// The one rule that turns any failure into the sentence the user sees.

/** Raised when the user (or a time limit) stops a conversion. */
export class ConversionCancelled extends Error {
  constructor() {
    super("Conversion cancelled.");
    this.name = "ConversionCancelled";
  }
}

const kLeadingLabel = /^(?:(?:Error|TypeError|AbortError|DOMException):\s*)+/;
const kFallback = "This operation could not be completed. Try again.";

function textOf(failure: unknown): string {
  if (typeof failure === "string") {
    return failure;
  }
  if (failure instanceof Error) {
    return failure.message;
  }
  if (failure !== null && typeof failure === "object" && "message" in failure) {
    const message = (failure as { message: unknown }).message;
    return typeof message === "string" ? message : "";
  }
  return failure === undefined || failure === null ? "" : String(failure);
}

/** One sentence for a failure: leading "Error:"-style labels removed, never empty. */
export function cleanMessage(failure: unknown): string {
  if (failure instanceof ConversionCancelled) {
    return failure.message;
  }
  const cleaned = textOf(failure).trim().replace(kLeadingLabel, "").trim();
  return cleaned === "" ? kFallback : cleaned;
}

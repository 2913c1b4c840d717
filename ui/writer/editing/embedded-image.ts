// The embedded image check: whether a data URL is a PNG or JPEG picture the documents accept.

import { readImageHeader } from "./image-header";

export const kEmbeddedPayloadLimit = 1_048_576;
export const kEmbeddedPixelLimit = 16_000_000;
export const kEmbeddedSideLimit = 8_192;

const kDataUrl = /^data:image\/(png|jpeg);base64,([A-Za-z0-9+/=]+)$/;

/** Decodes standard base64; null when the text is not valid base64. */
export function decodeBase64(text: string): Uint8Array | null {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) {
    bytes[index] = binary.charCodeAt(index);
  }
  return bytes;
}

/**
 * The picture's size when the source is a PNG or JPEG data URL that passes every rule; null
 * when the source is no such data URL; throws the rule's sentence when a rule fails.
 */
export function checkEmbeddedImage(source: string): { width: number; height: number } | null {
  const match = kDataUrl.exec(source);
  if (match === null) {
    return null;
  }
  const [, declared = "", payload = ""] = match;
  if (payload.length > kEmbeddedPayloadLimit) {
    throw new Error("An embedded image exceeds the PDF image limit.");
  }
  const bytes = decodeBase64(payload);
  if (bytes === null) {
    throw new Error("An embedded image is invalid.");
  }
  const header = readImageHeader(bytes);
  if (header === null) {
    throw new Error("An embedded image could not be read.");
  }
  const { width, height } = header;
  if (width === 0 || height === 0 || width * height > kEmbeddedPixelLimit || width > kEmbeddedSideLimit ||
      height > kEmbeddedSideLimit) {
    throw new Error("An embedded image exceeds the PDF pixel limit.");
  }
  if (header.format !== declared) {
    throw new Error("The embedded image type does not match its contents.");
  }
  return { width, height };
}

// Turns picked, pasted or dropped image bytes into a data URL small enough to embed:
// unchanged when it already fits, otherwise redrawn smaller until it does.

import { checkEmbeddedImage } from "./embedded-image";
import { readImageHeader, sniffFormat } from "./image-header";

export const kImageFileLimit = 20 * 1024 * 1024;
export const kDecodedPixelLimit = 64_000_000;
export const kEmbeddedPayloadBudget = 750_000;
export const kLongestSide = 2_000;
export const kEncodeAttempts = 6;
const kFirstQuality = 0.86;
const kQualityStep = 0.06;
const kScaleStep = 0.72;

export const kImageTooLarge = "Choose an image smaller than 20 MiB.";
export const kImageWrongType = "Choose a PNG, JPEG or WebP image.";
export const kImageTooManyPixels = "Choose an image with no more than 64 million pixels.";
export const kImageUndecodable = "The image could not be read.";
export const kNoDrawingSurface = "Image preparation is unavailable.";
export const kImageDoesNotFit = "This image could not fit in the document. Resize it before inserting.";

/** A decoded picture. */
export interface Raster {
  readonly width: number;
  readonly height: number;
  close(): void;
}

/** Decoding and drawing: the page's canvas in the app, something smaller in tests. */
export interface RasterKit {
  /** Decodes the bytes; rejects when they are no picture. */
  decode(bytes: Uint8Array): Promise<Raster>;
  /** Draws the picture at this size and encodes it as a data URL; throws kNoDrawingSurface without a surface. */
  encode(raster: Raster, width: number, height: number, type: "image/png" | "image/jpeg", quality: number): Promise<string>;
}

/** Length of the base64 text for this many bytes. */
function base64Length(bytes: number): number {
  return 4 * Math.ceil(bytes / 3);
}

/** Bytes a base64 payload of this length stands for. */
function payloadBytes(base64: number): number {
  return 3 * Math.ceil(base64 / 4);
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary);
}

/** The bytes as they are, when they already fit and pass the embedded image check; else null. */
function embedAsIs(bytes: Uint8Array, width: number, height: number): string | null {
  if (width > kLongestSide || height > kLongestSide || base64Length(bytes.length) > kEmbeddedPayloadBudget ||
      bytes.length > kEmbeddedPayloadBudget) {
    return null;
  }
  const url = `data:image/${bytes[0] === 137 ? "png" : "jpeg"};base64,${toBase64(bytes)}`;
  try {
    return checkEmbeddedImage(url) !== null ? url : null;
  } catch {
    return null; // redrawing produces a clean picture
  }
}

/** Redraws the picture smaller and at falling quality until its payload is under the budget. */
async function reencode(raster: Raster, jpeg: boolean, kit: RasterKit): Promise<string> {
  let scale = Math.min(1, kLongestSide / Math.max(raster.width, raster.height));
  for (let attempt = 0; attempt < kEncodeAttempts; attempt += 1) {
    const width = Math.max(1, Math.round(raster.width * scale));
    const height = Math.max(1, Math.round(raster.height * scale));
    const quality = kFirstQuality - kQualityStep * attempt;
    const url = await kit.encode(raster, width, height, jpeg ? "image/jpeg" : "image/png", quality);
    const comma = url.indexOf(",");
    if (comma > 0 && payloadBytes(url.length - comma - 1) < kEmbeddedPayloadBudget) {
      return url;
    }
    scale *= kScaleStep;
  }
  throw new Error(kImageDoesNotFit);
}

/** A data URL of the picture that fits a document, or the sentence saying why it cannot be had. */
export async function prepareImage(bytes: Uint8Array, kit: RasterKit): Promise<string> {
  if (bytes.length > kImageFileLimit) {
    throw new Error(kImageTooLarge);
  }
  const format = sniffFormat(bytes);
  if (format === null) {
    throw new Error(kImageWrongType);
  }
  // The header answers the pixel limit before any memory is spent on decoding.
  const header = readImageHeader(bytes);
  if (header !== null && header.width * header.height > kDecodedPixelLimit) {
    throw new Error(kImageTooManyPixels);
  }
  let raster: Raster;
  try {
    raster = await kit.decode(bytes);
  } catch {
    throw new Error(kImageUndecodable);
  }
  try {
    if (raster.width * raster.height > kDecodedPixelLimit) {
      throw new Error(kImageTooManyPixels);
    }
    const unchanged = format === "webp" ? null : embedAsIs(bytes, raster.width, raster.height);
    return unchanged ?? (await reencode(raster, format === "jpeg", kit));
  } finally {
    raster.close();
  }
}

// Reads a picture's format and pixel size from its leading bytes, without decoding pixels.

export type ImageFormat = "png" | "jpeg" | "webp";

export interface ImageHeader {
  format: ImageFormat;
  width: number;
  height: number;
}

/** The format from the first bytes alone: PNG (137, 80), JPEG (255, 216), WebP ("RIFF" … "WEBP"). */
export function sniffFormat(bytes: Uint8Array): ImageFormat | null {
  if (bytes[0] === 137 && bytes[1] === 80) {
    return "png";
  }
  if (bytes[0] === 255 && bytes[1] === 216) {
    return "jpeg";
  }
  if (bytes.length >= 12 && ascii(bytes, 0, 4) === "RIFF" && ascii(bytes, 8, 4) === "WEBP") {
    return "webp";
  }
  return null;
}

function ascii(bytes: Uint8Array, at: number, length: number): string {
  return String.fromCharCode(...bytes.subarray(at, at + length));
}

function uint16be(bytes: Uint8Array, at: number): number {
  return ((bytes[at] ?? 0) << 8) | (bytes[at + 1] ?? 0);
}

function uint16le(bytes: Uint8Array, at: number): number {
  return (bytes[at] ?? 0) | ((bytes[at + 1] ?? 0) << 8);
}

function uint24le(bytes: Uint8Array, at: number): number {
  return uint16le(bytes, at) | ((bytes[at + 2] ?? 0) << 16);
}

function uint32be(bytes: Uint8Array, at: number): number {
  return uint16be(bytes, at) * 65536 + uint16be(bytes, at + 2);
}

const kPngSignature = [137, 80, 78, 71, 13, 10, 26, 10];

function pngHeader(bytes: Uint8Array): ImageHeader | null {
  if (bytes.length < 24 || kPngSignature.some((value, index) => bytes[index] !== value) ||
      ascii(bytes, 12, 4) !== "IHDR") {
    return null;
  }
  return { format: "png", width: uint32be(bytes, 16), height: uint32be(bytes, 20) };
}

/** Start-of-frame markers carry the size; C4 (Huffman), C8 and CC (arithmetic tables) do not. */
function isStartOfFrame(marker: number): boolean {
  return marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
}

function jpegHeader(bytes: Uint8Array): ImageHeader | null {
  if (bytes[0] !== 0xff || bytes[1] !== 0xd8) {
    return null;
  }
  let at = 2;
  while (at + 4 <= bytes.length) {
    if (bytes[at] !== 0xff) {
      return null;
    }
    const marker = bytes[at + 1] ?? 0;
    if (marker === 0xff) {
      at += 1; // fill byte
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd9)) {
      if (marker === 0xd9) {
        return null;
      }
      at += 2; // markers without a segment
      continue;
    }
    const length = uint16be(bytes, at + 2);
    if (length < 2) {
      return null;
    }
    if (isStartOfFrame(marker)) {
      if (at + 9 > bytes.length) {
        return null;
      }
      return { format: "jpeg", height: uint16be(bytes, at + 5), width: uint16be(bytes, at + 7) };
    }
    at += 2 + length;
  }
  return null;
}

function webpHeader(bytes: Uint8Array): ImageHeader | null {
  if (sniffFormat(bytes) !== "webp" || bytes.length < 30) {
    return null;
  }
  const chunk = ascii(bytes, 12, 4);
  if (chunk === "VP8 " && bytes[23] === 0x9d && bytes[24] === 0x01 && bytes[25] === 0x2a) {
    return { format: "webp", width: uint16le(bytes, 26) & 0x3fff, height: uint16le(bytes, 28) & 0x3fff };
  }
  if (chunk === "VP8L" && bytes[20] === 0x2f) {
    const bits = (bytes[21] ?? 0) | ((bytes[22] ?? 0) << 8) | ((bytes[23] ?? 0) << 16) | ((bytes[24] ?? 0) << 24);
    return { format: "webp", width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (chunk === "VP8X") {
    return { format: "webp", width: uint24le(bytes, 24) + 1, height: uint24le(bytes, 27) + 1 };
  }
  return null;
}

/** The picture's format and size from its header, or null when the header cannot be read. */
export function readImageHeader(bytes: Uint8Array): ImageHeader | null {
  switch (sniffFormat(bytes)) {
    case "png":
      return pngHeader(bytes);
    case "jpeg":
      return jpegHeader(bytes);
    case "webp":
      return webpHeader(bytes);
    default:
      return null;
  }
}

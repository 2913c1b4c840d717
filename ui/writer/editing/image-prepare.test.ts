import { describe, expect, it } from "vitest";
import { checkEmbeddedImage } from "./embedded-image";
import { readImageHeader } from "./image-header";
import {
  kImageDoesNotFit,
  kImageTooLarge,
  kImageTooManyPixels,
  kImageUndecodable,
  kImageWrongType,
  prepareImage,
  type Raster,
  type RasterKit,
} from "./image-prepare";

/** A PNG header (signature and IHDR) of this size; enough for the header reader. */
function pngHeader(width: number, height: number, extra = 0): Uint8Array {
  const bytes = new Uint8Array(33 + extra);
  bytes.set([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82]);
  new DataView(bytes.buffer).setUint32(16, width);
  new DataView(bytes.buffer).setUint32(20, height);
  return bytes;
}

/** A JPEG with an APP0 segment and a baseline start-of-frame of this size. */
function jpegHeader(width: number, height: number, extra = 0): Uint8Array {
  const bytes = new Uint8Array(2 + 18 + 19 + extra);
  bytes.set([0xff, 0xd8, 0xff, 0xe0, 0, 16]);
  const frame = 20;
  bytes.set([0xff, 0xc0, 0, 17, 8], frame);
  new DataView(bytes.buffer).setUint16(frame + 5, height);
  new DataView(bytes.buffer).setUint16(frame + 7, width);
  return bytes;
}

function webpHeader(width: number, height: number): Uint8Array {
  const bytes = new Uint8Array(40);
  bytes.set([...new TextEncoder().encode("RIFF"), 0, 0, 0, 0, ...new TextEncoder().encode("WEBPVP8X")]);
  const view = new DataView(bytes.buffer);
  view.setUint16(24, (width - 1) & 0xffff, true);
  bytes[26] = (width - 1) >> 16;
  view.setUint16(27, (height - 1) & 0xffff, true);
  bytes[29] = (height - 1) >> 16;
  return bytes;
}

function dataUrl(type: string, bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) {
    binary += String.fromCharCode(byte);
  }
  return `data:image/${type};base64,${btoa(binary)}`;
}

describe("readImageHeader", () => {
  it.each([
    { name: "PNG", bytes: pngHeader(640, 480), expected: { format: "png", width: 640, height: 480 } },
    { name: "JPEG", bytes: jpegHeader(4000, 3000), expected: { format: "jpeg", width: 4000, height: 3000 } },
    { name: "WebP", bytes: webpHeader(300, 200), expected: { format: "webp", width: 300, height: 200 } },
    { name: "GIF", bytes: new TextEncoder().encode("GIF89a......"), expected: null },
    { name: "truncated PNG", bytes: pngHeader(1, 1).subarray(0, 20), expected: null },
  ])("$name", ({ bytes, expected }) => {
    expect(readImageHeader(bytes)).toEqual(expected);
  });
});

describe("checkEmbeddedImage", () => {
  it.each([
    { name: "a PNG", source: dataUrl("png", pngHeader(2, 3)), expected: { width: 2, height: 3 } },
    { name: "a JPEG", source: dataUrl("jpeg", jpegHeader(5, 4)), expected: { width: 5, height: 4 } },
    { name: "a GIF data URL is no picture", source: "data:image/gif;base64,R0lGOD", expected: null },
    { name: "a web address is no picture", source: "https://example.org/a.png", expected: null },
  ])("$name", ({ source, expected }) => {
    expect(checkEmbeddedImage(source)).toEqual(expected);
  });

  it.each([
    { name: "PNG labelled jpeg", source: dataUrl("jpeg", pngHeader(2, 2)),
      message: "The embedded image type does not match its contents." },
    { name: "bad base64", source: "data:image/png;base64,A=B=", message: "An embedded image is invalid." },
    { name: "no header", source: dataUrl("png", new Uint8Array([1, 2, 3])), message: "An embedded image could not be read." },
    { name: "a side over 8,192", source: dataUrl("png", pngHeader(8193, 1)),
      message: "An embedded image exceeds the PDF pixel limit." },
    { name: "a zero side", source: dataUrl("png", pngHeader(0, 5)), message: "An embedded image exceeds the PDF pixel limit." },
    { name: "over the payload limit", source: `data:image/png;base64,${"A".repeat(1_048_577)}`,
      message: "An embedded image exceeds the PDF image limit." },
  ])("fails: $name", ({ source, message }) => {
    expect(() => checkEmbeddedImage(source)).toThrow(message);
  });
});

/** A raster kit whose encoded size follows the drawn area: bytesPerPixel × width × height. */
function sizedKit(bytesPerPixel: number, decoded?: { width: number; height: number }) {
  const calls: { width: number; height: number; type: string; quality: number }[] = [];
  const kit: RasterKit = {
    async decode(bytes) {
      const header = readImageHeader(bytes);
      if (header === null) {
        throw new Error("undecodable");
      }
      const size = decoded ?? header;
      return { width: size.width, height: size.height, close: () => undefined } satisfies Raster;
    },
    async encode(_raster, width, height, type, quality) {
      calls.push({ width, height, type, quality });
      const payload = Math.ceil(bytesPerPixel * width * height);
      return `data:${type};base64,${"A".repeat(4 * Math.ceil(payload / 3))}`;
    },
  };
  return { kit, calls };
}

describe("prepareImage", () => {
  it("embeds a small PNG unchanged", async () => {
    const bytes = pngHeader(1000, 1000, 200_000);
    const { kit, calls } = sizedKit(1);
    expect(await prepareImage(bytes, kit)).toBe(dataUrl("png", bytes));
    expect(calls).toEqual([]);
  });

  it("scales a 4,000 x 3,000 JPEG to 2,000 x 1,500 and keeps it JPEG", async () => {
    const { kit, calls } = sizedKit(0.1);
    const url = await prepareImage(jpegHeader(4000, 3000, 5000), kit);
    expect(url.startsWith("data:image/jpeg;base64,")).toBe(true);
    expect(calls).toEqual([{ width: 2000, height: 1500, type: "image/jpeg", quality: 0.86 }]);
  });

  it("always redraws a WebP, as PNG", async () => {
    const { kit, calls } = sizedKit(0.1);
    const url = await prepareImage(webpHeader(20, 10), kit);
    expect(url.startsWith("data:image/png;base64,")).toBe(true);
    expect(calls).toHaveLength(1);
  });

  it("shrinks by 0.72 and lowers the quality on every attempt until the payload fits", async () => {
    // 2000 x 1500 at 0.5 byte per pixel is 1.5 MB; 1440 x 1080 is 777,600; 1037 x 778 is 403,393.
    const { kit, calls } = sizedKit(0.5);
    await prepareImage(pngHeader(2000, 1500, 600_000), kit);
    expect(calls.map((call) => [call.width, call.height, call.quality])).toEqual([
      [2000, 1500, 0.86],
      [1440, 1080, 0.8],
      [1037, 778, 0.74],
    ]);
  });

  it("gives up after six attempts", async () => {
    // The sixth attempt draws 116 x 116 pixels: at 60 bytes each still 807,360 bytes.
    const { kit, calls } = sizedKit(60);
    await expect(prepareImage(pngHeader(600, 600, 800_000), kit)).rejects.toThrow(kImageDoesNotFit);
    expect(calls.map((call) => call.width)).toEqual([600, 432, 311, 224, 161, 116]);
  });

  it.each([
    { name: "over 20 MiB", bytes: pngHeader(10, 10, 20 * 1024 * 1024), message: kImageTooLarge },
    { name: "a GIF", bytes: new TextEncoder().encode("GIF89a----------------"), message: kImageWrongType },
    { name: "over 64 million pixels by its header", bytes: pngHeader(8001, 8000), message: kImageTooManyPixels },
    { name: "a PNG that does not decode", bytes: new Uint8Array([137, 80, 1, 2]), message: kImageUndecodable },
  ])("refuses $name", async ({ bytes, message }) => {
    await expect(prepareImage(bytes, sizedKit(1).kit)).rejects.toThrow(message);
  });

  it("refuses a picture whose decoded area is over the limit", async () => {
    const { kit } = sizedKit(1, { width: 10_000, height: 6_401 });
    await expect(prepareImage(jpegHeader(100, 100), kit)).rejects.toThrow(kImageTooManyPixels);
  });
});

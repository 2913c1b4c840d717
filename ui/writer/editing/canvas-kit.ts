// The page's own decoder and drawing surface for image preparation.

import { kNoDrawingSurface, type Raster, type RasterKit } from "./image-prepare";

class BitmapRaster implements Raster {
  constructor(readonly bitmap: ImageBitmap) {}

  get width(): number {
    return this.bitmap.width;
  }

  get height(): number {
    return this.bitmap.height;
  }

  close(): void {
    this.bitmap.close();
  }
}

export const canvasKit: RasterKit = {
  async decode(bytes) {
    // A copy gives the Blob an ArrayBuffer of its own (the bytes may view a shared buffer).
    return new BitmapRaster(await createImageBitmap(new Blob([bytes.slice()])));
  },
  async encode(raster, width, height, type, quality) {
    if (!(raster instanceof BitmapRaster)) {
      throw new Error(kNoDrawingSurface);
    }
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (context === null) {
      throw new Error(kNoDrawingSurface);
    }
    context.imageSmoothingQuality = "high";
    context.drawImage(raster.bitmap, 0, 0, width, height);
    const url = canvas.toDataURL(type, quality);
    // A surface the engine cannot encode answers an empty data URL.
    if (!url.startsWith("data:image/")) {
      throw new Error(kNoDrawingSurface);
    }
    // Free the surface's memory at once; the next attempt draws a new one.
    canvas.width = 0;
    canvas.height = 0;
    return url;
  },
};

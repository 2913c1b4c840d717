// Clipboard writes that start inside the click's user gesture: the item is handed to the
// clipboard at once and its content (which may need a host round trip) follows as a promise.

export interface ClipboardContent {
  text: string;
  html?: string;
}

/** Whether the page can put HTML and plain text on the clipboard together. */
export function supportsRichClipboard(): boolean {
  return typeof ClipboardItem !== "undefined" && typeof navigator.clipboard?.write === "function";
}

/**
 * Writes `content` once it is ready; must be called synchronously from the click handler.
 * Rejects with the content's own failure (for example the engine's size sentence) first.
 */
export async function writeClipboard(content: Promise<ClipboardContent>, flavour: "text" | "html"): Promise<void> {
  if (!supportsRichClipboard()) {
    const ready = await content;
    await navigator.clipboard.writeText(ready.text);
    return;
  }
  const items: Record<string, Promise<Blob>> = {
    "text/plain": content.then((ready) => new Blob([ready.text], { type: "text/plain" })),
  };
  if (flavour === "html") {
    items["text/html"] = content.then((ready) => new Blob([ready.html ?? ""], { type: "text/html" }));
  }
  const written = navigator.clipboard.write([new ClipboardItem(items)]);
  // The content's failure is the one to report; the write's own rejection then says less.
  written.catch(() => undefined);
  await content;
  await written;
}

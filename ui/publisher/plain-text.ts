// The plain-text form of the article, walked by the host's own Markdown parser. The answer for
// the last article asked about is kept, and it is asked for ahead once the article has been
// still for a moment while a card will need it: "Generate version" then finds it ready instead
// of sending 256 KiB to the host and back after the click.

import { plainText } from "./requests";

/** How long the article must stay unchanged before its plain text is asked for ahead. */
export const kSettleMs = 400;

export class PlainTexts {
  private m_markdown: string | null = null;
  private m_text: Promise<string> | null = null;
  private m_timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly m_ask: (markdown: string) => Promise<string> = plainText) {}

  /** The plain text of `markdown`: the kept answer when it is for the same text. A failed walk
   * is not kept, so the next request asks again and reports its own error. */
  of(markdown: string): Promise<string> {
    if (this.m_text === null || this.m_markdown !== markdown) {
      const text = this.m_ask(markdown);
      this.m_markdown = markdown;
      this.m_text = text;
      text.catch(() => {
        if (this.m_text === text) {
          this.m_text = null;
        }
      });
    }
    return this.m_text;
  }

  /** Asks for `markdown()`'s plain text once nothing has called this for `kSettleMs`, when
   * `wanted()` still says a card needs it then. */
  warmSoon(markdown: () => string, wanted: () => boolean): void {
    if (this.m_timer !== null) {
      clearTimeout(this.m_timer);
    }
    this.m_timer = setTimeout(() => {
      this.m_timer = null;
      if (wanted()) {
        this.of(markdown()).catch(() => undefined);
      }
    }, kSettleMs);
  }
}

// The checks shown before anything is queued (and in the confirmation dialog). Pure and
// linear in the article's size: it runs on every keystroke.

import { checkLabel, isPlatform, isRemoteMode, type Mode, type Platform } from "./names";
import { codePoints, kTableWarning, limitWarning, contentWarnings } from "./version";

/** One destination as the engine receives it. */
export interface TargetSpec {
  platform: Platform;
  mode: Mode;
  endpoint: string;
  username: string;
  thumbnail: string;
}

export interface Check {
  message: string;
  blocking: boolean;
}

export const kMaxTitleCharacters = 120;
export const kMaxMarkdownBytes = 262_144;
export const kMaxTargets = 32;

/** UTF-8 length without encoding the text. */
export function utf8Bytes(text: string): number {
  let bytes = text.length;
  for (let index = 0; index < text.length; index += 1) {
    const unit = text.charCodeAt(index);
    if (unit >= 0xd800 && unit <= 0xdbff) {
      // A surrogate pair: 4 bytes for 2 units.
      bytes += 2;
      index += 1;
    } else if (unit >= 0x800) {
      bytes += 2;
    } else if (unit >= 0x80) {
      bytes += 1;
    }
  }
  return bytes;
}

/** An exclamation mark, bracketed text, then a parenthesised address; one pass over the text. */
export function hasImage(markdown: string): boolean {
  let opener = markdown.indexOf("![");
  while (opener >= 0) {
    const close = markdown.indexOf("]", opener + 2);
    if (close < 0) {
      return false;
    }
    if (markdown[close + 1] === "(") {
      return markdown.indexOf(")", close + 2) >= 0;
    }
    // Every opener before this bracket would close at it too.
    opener = markdown.indexOf("![", close + 1);
  }
  return false;
}

const kInlineMath = /\$[^$\n]+\$/;

/** A $$…$$ block, a $…$ span on one line, or a \(…\) span. */
export function hasMath(markdown: string): boolean {
  const block = markdown.indexOf("$$");
  if (block >= 0 && markdown.indexOf("$$", block + 2) >= 0) {
    return true;
  }
  if (kInlineMath.test(markdown)) {
    return true;
  }
  const span = markdown.indexOf("\\(");
  return span >= 0 && markdown.indexOf("\\)", span + 2) >= 0;
}

/** An address with scheme https and no credentials, query or fragment. */
export function isCleanHttps(endpoint: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(endpoint);
  } catch {
    return false;
  }
  return (
    parsed.protocol === "https:" &&
    parsed.username === "" &&
    parsed.password === "" &&
    !endpoint.includes("#") &&
    !endpoint.includes("?")
  );
}

function webhookKey(endpoint: string): string {
  try {
    return `webhook:${new URL(endpoint).href}`;
  } catch {
    return `webhook:${endpoint}`;
  }
}

function modeNote(label: string, mode: Mode): string {
  switch (mode) {
    case "simulation":
      return `${label}: simulation sends nothing.`;
    case "assisted":
      return `${label}: finish in the platform editor; preparing a version does not publish it.`;
    case "draft":
      return `${label}: success creates a remote draft, not a public article.`;
    case "publish":
      return `${label}: this delivery requests public publication. Review the queued snapshot before sending.`;
    case "webhook":
      return "Webhook: accepted is not published. Check the destination receipt before retrying.";
  }
}

/** Remembers the assisted checks of one text so that several assisted cards share one pass. */
class AssistedWarnings {
  private m_count: number | null = null;
  private readonly m_tables = new Map<Platform, boolean>();

  constructor(private readonly m_text: string) {}

  of(platform: Platform): string[] {
    this.m_count ??= codePoints(this.m_text);
    const warnings: string[] = [];
    const sized = limitWarning(platform, this.m_count);
    if (sized !== null) {
      warnings.push(sized);
    }
    let table = this.m_tables.get(platform);
    if (table === undefined) {
      table = contentWarnings(platform, this.m_text).includes(kTableWarning);
      this.m_tables.set(platform, table);
    }
    if (table) {
      warnings.push(kTableWarning);
    }
    return warnings;
  }
}

/** The checks over a title, a Markdown text and targets, in the order they are shown. */
export function preflight(title: string, markdown: string, targets: readonly TargetSpec[]): Check[] {
  const checks: Check[] = [];
  const add = (message: string, blocking: boolean): void => {
    checks.push({ message, blocking });
  };
  if (title.trim() === "" || codePoints(title) > kMaxTitleCharacters) {
    add("Use a title with 1–120 characters.", true);
  }
  if (markdown.trim() === "" || utf8Bytes(markdown) > kMaxMarkdownBytes) {
    add("Use nonempty content up to 256 KiB for publishing.", true);
  }
  if (hasImage(markdown)) {
    add(
      "Embedded images are not uploaded by current publishing adapters. Prepare and attach media in the destination editor.",
      false,
    );
  }
  if (hasMath(markdown)) {
    add("Check equations in the destination; math is handed off as source text.", false);
  }
  if (targets.length === 0 || targets.length > kMaxTargets) {
    add("Choose 1–32 destinations.", true);
  }
  const seen = new Set<string>();
  let assisted: AssistedWarnings | null = null;
  for (const target of targets) {
    const label = checkLabel(target.platform);
    const key = target.platform === "webhook" ? webhookKey(target.endpoint) : target.platform;
    if (seen.has(key)) {
      add(`${label}: choose each destination once.`, true);
    }
    seen.add(key);
    const remote = isRemoteMode(target.mode);
    if (remote && ["wordpress", "ghost", "webhook"].includes(target.platform) && !isCleanHttps(target.endpoint)) {
      add(`${label}: enter an HTTPS destination without embedded credentials, query or fragment.`, true);
    }
    if (remote && target.platform === "wordpress" && target.username === "") {
      add("WordPress: enter the destination username.", true);
    }
    if (remote && target.platform === "hashnode" && target.username === "") {
      add("Hashnode: enter the publication ID.", true);
    }
    if (remote && target.platform === "wechat" && target.thumbnail === "") {
      add("WeChat: upload a thumbnail and enter its media ID.", true);
    }
    add(modeNote(label, target.mode), false);
    if (target.mode === "assisted" && isPlatform(target.platform)) {
      assisted ??= new AssistedWarnings(`${title}\n\n${markdown}`);
      for (const warning of assisted.of(target.platform)) {
        add(`${label}: ${warning}`, false);
      }
    }
  }
  return checks;
}

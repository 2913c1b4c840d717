// The platform version of an article: templates, advisory limits and checks, the status line.
// Pure: the panel (assisted.ts) supplies the plain text from the host.

import type { Platform } from "./names";

export type Template = "article" | "teaser" | "discussion";

export const kTemplates: Array<{ template: Template; label: string }> = [
  { template: "article", label: "Full article / post" },
  { template: "teaser", label: "Article introduction and link" },
  { template: "discussion", label: "Discussion question and link" },
];

/** Advisory limits in code points; other platforms have none. */
const kLimits: Partial<Record<Platform, number>> = { linkedin: 3000, x: 280, instagram: 2200, youtube: 5000 };

/** The longest version the editable field holds, in characters. */
export const kMaxVersionCharacters = 262_144;

export const kVersionTooLong = "This platform version would exceed 262,144 characters. Shorten the article first.";
export const kLinkNotHttps = "Use an HTTPS article link.";
export const kIntroductionMissing = "Write the introduction or discussion question before generating this version.";
export const kImageWarning = "Upload images in the platform editor and check their placement.";
export const kMathWarning = "Check math in the destination; notation is not converted to platform equations.";
export const kTableWarning = "Check tables in the destination. This text handoff does not preserve table layout.";

/** Platforms whose article version stays Markdown under a "# " title. */
const kMarkdownArticles = new Set<Platform>(["medium", "devto", "hashnode", "zhihu", "wordpress", "ghost"]);
const kTableChecked = new Set<Platform>(["linkedin", "x", "instagram", "youtube", "facebook"]);

export function limitOf(platform: Platform): number | null {
  return kLimits[platform] ?? null;
}

const kSurrogatePairs = /[\uD800-\uDBFF][\uDC00-\uDFFF]/g;

/** Unicode code points of a text (a surrogate pair counts once). */
export function codePoints(text: string): number {
  let pairs = 0;
  kSurrogatePairs.lastIndex = 0;
  while (kSurrogatePairs.exec(text) !== null) {
    pairs += 1;
  }
  return text.length - pairs;
}

/** What a version is generated from; kept to notice later changes. */
export interface VersionSource {
  title: string;
  markdown: string;
  template: Template;
  introduction: string;
  link: string;
}

export function sameSource(left: VersionSource, right: VersionSource): boolean {
  return (
    left.title === right.title &&
    left.markdown === right.markdown &&
    left.template === right.template &&
    left.introduction === right.introduction &&
    left.link === right.link
  );
}

/** Whether generating needs the plain-text form of the Markdown from the host. */
export function needsPlainText(platform: Platform, template: Template): boolean {
  return template === "article" && !kMarkdownArticles.has(platform);
}

/** The refusal of a source before anything is composed, or null when it may be generated. */
export function sourceProblem(source: VersionSource): string | null {
  if (source.link !== "" && !/^https:\/\/[^\s]+$/i.test(source.link)) {
    return kLinkNotHttps;
  }
  if (source.template !== "article" && source.introduction.trim() === "") {
    return kIntroductionMissing;
  }
  return null;
}

/**
 * The version's content; `plainText` is the host's plain-text form when needsPlainText().
 * Throws the one sentence of a refused source or of a version over the size limit.
 */
export function composeVersion(platform: Platform, source: VersionSource, plainText: string | null): string {
  const problem = sourceProblem(source);
  if (problem !== null) {
    throw new Error(problem);
  }
  let content: string;
  if (source.template !== "article") {
    content = [source.title, source.introduction.trim(), source.link].filter((item) => item !== "").join("\n\n");
  } else if (needsPlainText(platform, source.template)) {
    content = `${source.title}\n\n${(plainText ?? "").trim()}`;
  } else {
    content = `# ${source.title}\n\n${source.markdown}`;
  }
  if (content.length > kMaxVersionCharacters && codePoints(content) > kMaxVersionCharacters) {
    throw new Error(kVersionTooLong);
  }
  return content;
}

const kImageOpener = "![";
const kInlineMath = /\$[^$\n]+\$/;
const kMathBlockLine = /^\$\$/m;
const kTableLine = /^\|(?:.*\|)?[ \t]*\r?$/m;

/** The content warnings (images, math, tables) of a text, without the size check. */
export function contentWarnings(platform: Platform, text: string): string[] {
  const warnings: string[] = [];
  if (text.includes(kImageOpener)) {
    warnings.push(kImageWarning);
  }
  if (kInlineMath.test(text) || kMathBlockLine.test(text)) {
    warnings.push(kMathWarning);
  }
  if (kTableChecked.has(platform) && kTableLine.test(text)) {
    warnings.push(kTableWarning);
  }
  return warnings;
}

/** The size warning of a version, or null when within the platform's limit (or it has none). */
export function limitWarning(platform: Platform, count: number): string | null {
  const limit = limitOf(platform);
  if (limit === null || count <= limit) {
    return null;
  }
  const post = platform === "x" ? "X post" : `${platform} post`;
  return `This version exceeds the ${limit}-character check for a standard ${post}. Shorten it or choose the platform article editor. Account-specific limits can differ.`;
}

export interface VersionChecks {
  count: number;
  warnings: string[];
  status: string;
}

/** The advisory checks of version V against its source Markdown M (V itself by default). */
export function checkVersion(platform: Platform, version: string, markdown: string = version): VersionChecks {
  const count = codePoints(version);
  const warnings: string[] = [];
  const sized = limitWarning(platform, count);
  if (sized !== null) {
    warnings.push(sized);
  }
  warnings.push(...contentWarnings(platform, `${markdown}\n${version}`));
  const limit = limitOf(platform);
  let status = `${count} characters.`;
  if (limit !== null) {
    status += ` Advisory check: ${limit}.`;
  }
  status += warnings.length > 0 ? ` ${warnings.length} checks need review.` : " Review this version before copying.";
  return { count, warnings, status };
}

// Patches the preview block by block: unchanged leading and trailing blocks keep their DOM nodes.

import type { BlockAnswer } from "./answer";
import { chunkSizes, lastAtMost } from "./rules";

/** The text of the comment that precedes every block's nodes in the preview. */
export const kBlockMarker = "quorvello-preview-block";
export const kBoundaryMissing = "Preview block boundary is missing.";
export const kChunkClass = "preview-chunk";

const kSourceLine = "data-source-line";

/** An element that names a source line, with the line it had relative to its block. */
interface SourceLineNode {
  element: Element;
  relative: number;
}

/** One rendered block as it lives in the preview. */
interface PreviewBlock {
  line: number;
  html: string;
  /** The marker comment first, then every top-level node the block's html produced. */
  nodes: Node[];
  sourceLines: SourceLineNode[];
}

/**
 * Which blocks shown stay, as the host named them: the first `prefix` and the last `suffix`
 * blocks shown are unchanged in the new list (their html; their lines may move).
 */
export interface KeptBlocks {
  prefix: number;
  suffix: number;
}

/** What one patch did, for the caller's bookkeeping and for measurements. */
export interface PatchReport {
  /** Blocks whose nodes were built anew. */
  inserted: number;
  /** Old blocks whose nodes were removed. */
  removed: number;
  /** Kept blocks whose source lines were renumbered. */
  renumbered: number;
}

function isMarker(node: Node): boolean {
  return node.nodeType === Node.COMMENT_NODE && (node as Comment).data === kBlockMarker;
}

export class PreviewPatcher {
  private m_blocks: PreviewBlock[] = [];
  /** Every source-line element of the preview in document order. */
  private m_lines: Element[] = [];

  /** The root is the preview element; it is owned by the patcher's caller but filled only here. */
  constructor(private readonly m_root: HTMLElement) {}

  get blockCount(): number {
    return this.m_blocks.length;
  }

  /** Drops every block and empties the preview. */
  clear(): void {
    this.m_blocks = [];
    this.m_lines = [];
    this.m_root.replaceChildren();
  }

  /** Drops every block and shows a plain text in their place. */
  showText(text: string): void {
    this.clear();
    this.m_root.textContent = text;
  }

  /**
   * Brings the preview to the given block list, replacing only the blocks between the kept
   * prefix and suffix: those the host named (`kept`), or, when it could name none (a whole
   * list sent without a base), the blocks whose html is unchanged at either end. Throws
   * kBoundaryMissing (leaving the preview untouched) when the new blocks' html cannot be split
   * back into blocks.
   */
  patch(answer: readonly BlockAnswer[], kept: KeptBlocks | null = null): PatchReport {
    if (this.m_blocks.length === 0 && this.m_root.firstChild !== null) {
      this.m_root.replaceChildren();
    }
    const old = this.m_blocks;
    const limit = Math.min(old.length, answer.length);
    const prefix = kept === null ? commonPrefix(old, answer) : Math.min(kept.prefix, limit);
    const suffix = kept === null ? commonSuffix(old, answer, prefix) : Math.min(kept.suffix, limit - prefix);
    const fresh = this.buildBlocks(answer.slice(prefix, answer.length - suffix));
    const removed = old.slice(prefix, old.length - suffix);

    const touched = new Set<ParentNode>();
    removeBlocks(removed, touched);
    if (fresh.blocks.length > 0) {
      const parent = this.insertionParent(old, prefix, suffix, fresh.content);
      touched.add(parent);
    }
    this.m_blocks = [...old.slice(0, prefix), ...fresh.blocks, ...old.slice(old.length - suffix)];

    let renumbered = 0;
    this.m_blocks.forEach((block, index) => {
      const isNew = index >= prefix && index < prefix + fresh.blocks.length;
      const line = answer[index]?.line ?? block.line;
      if (isNew || line !== block.line) {
        block.line = line;
        renumber(block);
        renumbered += isNew ? 0 : 1;
      }
    });
    for (const container of touched) {
      this.rebalance(container);
    }
    if (fresh.blocks.length > 0 || removed.length > 0 || renumbered > 0) {
      this.m_lines = this.m_blocks.flatMap((block) => block.sourceLines.map((entry) => entry.element));
    }
    return { inserted: fresh.blocks.length, removed: removed.length, renumbered };
  }

  /** The preview element of the last source-line node at or before a 1-based line, if any. */
  elementForLine(line: number): Element | null {
    const lines = this.m_lines;
    const index = lastAtMost(lines.length, (at) => Number(lines[at]?.getAttribute(kSourceLine)), line);
    return index < 0 ? null : (lines[index] ?? null);
  }

  /** Parses the new middle blocks from one template, each preceded by its marker. */
  private buildBlocks(answers: readonly BlockAnswer[]): { blocks: PreviewBlock[]; content: DocumentFragment } {
    const template = this.m_root.ownerDocument.createElement("template");
    if (answers.length === 0) {
      return { blocks: [], content: template.content };
    }
    template.innerHTML = answers.map((block) => `<!--${kBlockMarker}-->${block.html}`).join("");
    const blocks: PreviewBlock[] = [];
    let current: PreviewBlock | null = null;
    for (const node of Array.from(template.content.childNodes)) {
      if (isMarker(node)) {
        const answer = answers[blocks.length];
        if (answer === undefined) {
          throw new Error(kBoundaryMissing);
        }
        current = { line: answer.line, html: answer.html, nodes: [], sourceLines: [] };
        blocks.push(current);
      } else if (current === null) {
        throw new Error(kBoundaryMissing);
      }
      current.nodes.push(node);
      if (node instanceof Element) {
        collectSourceLines(node, current.sourceLines);
      }
    }
    // A block whose html swallowed the next marker would merge two blocks into one.
    if (blocks.length !== answers.length) {
      throw new Error(kBoundaryMissing);
    }
    return { blocks, content: template.content };
  }

  /** Inserts the new nodes where the kept blocks say they belong; returns the parent used. */
  private insertionParent(
    old: readonly PreviewBlock[],
    prefix: number,
    suffix: number,
    content: DocumentFragment,
  ): ParentNode {
    const firstSuffix = suffix > 0 ? old[old.length - suffix]?.nodes[0] : undefined;
    if (firstSuffix?.parentNode) {
      const parent = firstSuffix.parentNode;
      parent.insertBefore(content, firstSuffix);
      return parent;
    }
    const lastPrefix = prefix > 0 ? old[prefix - 1]?.nodes.at(-1) : undefined;
    if (lastPrefix?.parentNode) {
      const parent = lastPrefix.parentNode;
      parent.appendChild(content);
      return parent;
    }
    const chunk = this.m_root.ownerDocument.createElement("div");
    chunk.className = kChunkClass;
    chunk.appendChild(content);
    this.m_root.appendChild(chunk);
    return chunk;
  }

  /** Splits a container holding too many blocks into chunks, or removes it when it holds none. */
  private rebalance(container: ParentNode): void {
    if (container === this.m_root || !(container instanceof Element) || !container.isConnected) {
      return;
    }
    const groups = blockGroups(container);
    if (groups.length === 0) {
      container.remove();
      return;
    }
    const sizes = chunkSizes(groups.length);
    if (sizes.length === 1) {
      return;
    }
    const document = container.ownerDocument;
    const chunks: Element[] = [];
    let next = 0;
    for (const size of sizes) {
      const chunk = document.createElement("div");
      chunk.className = kChunkClass;
      for (const group of groups.slice(next, next + size)) {
        chunk.append(...group);
      }
      next += size;
      chunks.push(chunk);
    }
    container.replaceWith(...chunks);
  }
}

function commonPrefix(old: readonly PreviewBlock[], answer: readonly BlockAnswer[]): number {
  const limit = Math.min(old.length, answer.length);
  let count = 0;
  while (count < limit && old[count]?.html === answer[count]?.html) {
    count += 1;
  }
  return count;
}

function commonSuffix(old: readonly PreviewBlock[], answer: readonly BlockAnswer[], prefix: number): number {
  const limit = Math.min(old.length, answer.length) - prefix;
  let count = 0;
  while (count < limit && old[old.length - 1 - count]?.html === answer[answer.length - 1 - count]?.html) {
    count += 1;
  }
  return count;
}

/** The element itself and every descendant naming a source line, in document order. */
function collectSourceLines(element: Element, into: SourceLineNode[]): void {
  const found = element.hasAttribute(kSourceLine) ? [element] : [];
  found.push(...element.querySelectorAll(`[${kSourceLine}]`));
  for (const node of found) {
    const relative = Number.parseInt(node.getAttribute(kSourceLine) ?? "", 10);
    if (Number.isFinite(relative)) {
      into.push({ element: node, relative });
    }
  }
}

/** Gives each source-line node its absolute 1-based line: the block's 0-based line plus its relative one. */
function renumber(block: PreviewBlock): void {
  for (const entry of block.sourceLines) {
    entry.element.setAttribute(kSourceLine, String(block.line + entry.relative));
  }
}

/** Removes blocks, one range per run of blocks sharing a parent; remembers every parent touched. */
function removeBlocks(blocks: readonly PreviewBlock[], touched: Set<ParentNode>): void {
  let index = 0;
  while (index < blocks.length) {
    const first = blocks[index]?.nodes[0];
    const parent = first?.parentNode;
    let end = index;
    while (end + 1 < blocks.length && blocks[end + 1]?.nodes[0]?.parentNode === parent) {
      end += 1;
    }
    const last = blocks[end]?.nodes.at(-1);
    if (first && last && parent) {
      const range = first.ownerDocument!.createRange();
      range.setStartBefore(first);
      range.setEndAfter(last);
      range.deleteContents();
      touched.add(parent);
    }
    index = end + 1;
  }
}

/** The container's children grouped by block, each group starting at its marker. */
function blockGroups(container: Element): Node[][] {
  const groups: Node[][] = [];
  const leading: Node[] = [];
  let current: Node[] | null = null;
  for (const child of Array.from(container.childNodes)) {
    if (isMarker(child)) {
      current = [child];
      groups.push(current);
    } else if (current !== null) {
      current.push(child);
    } else {
      leading.push(child);
    }
  }
  // Stray nodes before the first marker stay with the first block rather than being lost.
  groups[0]?.unshift(...leading);
  return groups;
}

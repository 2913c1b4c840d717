// @vitest-environment happy-dom
// The run loop with its three stages answered in memory, so that Stop, the time limit and the
// order of events can be placed exactly.

import { describe, expect, it } from "vitest";
import { ConversionJob } from "../export/conversion-job";
import type { ExportResult, ImportSource } from "../lib/host";
import { planActivity, type ActivityItem } from "./activity";
import { BatchRunner, type BatchSteps, type OutputRecord } from "./batch-run";

function source(name: string, error: string | null = null): ImportSource {
  return { name, kind: name.split(".").pop() ?? "", text: error === null ? "text" : null, bytes: null, error };
}

interface Script {
  /** Called at the start of each stage; may stop the runner or throw. */
  onImport?(name: string): Promise<void> | void;
  onExport?(format: string): Promise<void> | void;
  onWrite?(name: string, format: string): Promise<void> | void;
  notice?: string | null;
}

function harness(sources: ImportSource[], formats: string[], script: Script = {}) {
  const calls: string[] = [];
  const outputs: OutputRecord[] = [];
  const written = new Set<string>();
  let runner: BatchRunner | null = null;
  const steps: BatchSteps = {
    newJob: () => new ConversionJob(),
    importSource: (job, picked, language, progress) =>
      job.run(async () => {
        calls.push(`import ${picked.name} ${language}`);
        progress(`Importing ${picked.name}…`);
        await script.onImport?.(picked.name);
        return { markdown: `# ${picked.name}`, notice: script.notice === undefined ? null : script.notice };
      }, progress),
    exportSource: (job, markdown, format, progress) =>
      job.run(async (): Promise<ExportResult> => {
        calls.push(`export ${format}`);
        await script.onExport?.(format);
        return { bytes: new TextEncoder().encode(`${markdown} as ${format}`), warnings: format === "docx" ? ["Equations stay as TeX."] : [], pageCount: format === "pdf" ? 2 : null };
      }, progress),
    write: async (name, format) => {
      calls.push(`write ${name} ${format}`);
      await script.onWrite?.(name, format);
      const path = `/out/${name.replace(/\.[^.]*$/, "")}-converted.${format}`;
      if (written.has(path)) {
        throw new Error("An output with that name already exists. Choose another folder.");
      }
      written.add(path);
      return path;
    },
  };
  runner = new BatchRunner(steps, { changed: () => undefined, output: (record) => outputs.push(record) });
  const items = planActivity(sources, formats, "2026-12-15T08:00:00.000Z");
  return {
    runner,
    items,
    calls,
    outputs,
    run: (retry = false) => runner.run({ items, sources, language: "eng", retry }),
  };
}

function states(items: readonly ActivityItem[]): string[] {
  return items.map((item) => `${item.status}: ${item.message}`);
}

describe("a batch run", () => {
  it("imports each source once for all its formats, in plan order", async () => {
    const batch = harness([source("one.docx"), source("two.txt")], ["md", "pdf"], { notice: "Imported DOCX text." });
    await batch.run();
    expect(batch.calls).toEqual([
      "import one.docx eng",
      "export md",
      "write one.docx md",
      "export pdf",
      "write one.docx pdf",
      "import two.txt eng",
      "export md",
      "write two.txt md",
      "export pdf",
      "write two.txt pdf",
    ]);
    // The import notice shows in every item of its source, followed by the export's warnings.
    expect(states(batch.items)).toEqual([
      "Completed: Imported DOCX text.",
      "Completed: Imported DOCX text.",
      "Completed: Imported DOCX text.",
      "Completed: Imported DOCX text.",
    ]);
    expect(batch.items[1]).toMatchObject({ path: "/out/one-converted.pdf", pageCount: 2, bytes: "# one.docx as pdf".length });
    expect(batch.outputs.map((record) => record.path)).toEqual([
      "/out/one-converted.md",
      "/out/one-converted.pdf",
      "/out/two-converted.md",
      "/out/two-converted.pdf",
    ]);
    expect(batch.outputs[1]).toMatchObject({ format: "pdf", pageCount: 2, warnings: ["Imported DOCX text."] });
  });

  it("writes the export's warnings, or the simplified-formatting note when there are none", async () => {
    const batch = harness([source("a.md")], ["md", "docx"]);
    await batch.run();
    expect(states(batch.items)).toEqual(["Completed: Converted with simplified formatting.", "Completed: Equations stay as TeX."]);
  });

  it("stopped during the second of four items keeps the first and cancels the rest", async () => {
    const batch = harness([source("a.md"), source("b.md"), source("c.md"), source("d.md")], ["md"], {
      onExport: () => {
        if (batch.calls.filter((call) => call.startsWith("export")).length === 2) {
          batch.runner.stop();
        }
      },
    });
    await batch.run();
    expect(states(batch.items)).toEqual([
      "Completed: Converted with simplified formatting.",
      "Cancelled: Stopped or reached the 3-minute limit.",
      "Cancelled: Not converted.",
      "Cancelled: Not converted.",
    ]);
    expect(batch.calls.filter((call) => call.startsWith("write"))).toEqual(["write a.md md"]);
  });

  it("regression: a Stop during the write lets the written file count as Completed", async () => {
    const batch = harness([source("a.md"), source("b.md")], ["md"], {
      onWrite: async (name) => {
        if (name === "a.md") {
          batch.runner.stop();
          await new Promise((resolve) => setTimeout(resolve, 5));
        }
      },
    });
    await batch.run();
    expect(states(batch.items)).toEqual(["Completed: Converted with simplified formatting.", "Cancelled: Not converted."]);
    expect(batch.items[0]?.path).toBe("/out/a-converted.md");
    expect(batch.outputs).toHaveLength(1);
    // Retry takes up only the unfinished item, so nothing runs into "already exists".
    await batch.run(true);
    expect(states(batch.items)).toEqual(["Completed: Converted with simplified formatting.", "Completed: Converted with simplified formatting."]);
  });

  it("regression: the time limit passing during the write still records the output", async () => {
    const batch = harness([source("a.md")], ["md", "txt"], {
      onWrite: (_, format) => (format === "md" ? new Promise((resolve) => setTimeout(resolve, 40)) : undefined),
    });
    batch.runner.timeLimitMs = 10;
    await batch.run();
    expect(states(batch.items)).toEqual(["Completed: Converted with simplified formatting.", "Completed: Converted with simplified formatting."]);
  });

  it("the time limit during an import cancels that item only", async () => {
    const batch = harness([source("slow.md"), source("quick.md")], ["md"], {
      onImport: (name) => (name === "slow.md" ? new Promise((resolve) => setTimeout(resolve, 200)) : undefined),
    });
    batch.runner.timeLimitMs = 20;
    await batch.run();
    expect(states(batch.items)).toEqual(["Cancelled: Stopped or reached the 3-minute limit.", "Completed: Converted with simplified formatting."]);
  });

  it("regression: a failed import is not repeated for each of its formats", async () => {
    const batch = harness([source("bad.docx"), source("good.md")], ["md", "docx", "txt"], {
      onImport: (name) => {
        if (name === "bad.docx") {
          throw new Error("Error: This DOCX file is damaged.");
        }
      },
    });
    await batch.run();
    expect(batch.calls.filter((call) => call.startsWith("import"))).toEqual(["import bad.docx eng", "import good.md eng"]);
    expect(states(batch.items).slice(0, 3)).toEqual([
      "Failed: This DOCX file is damaged.",
      "Failed: This DOCX file is damaged.",
      "Failed: This DOCX file is damaged.",
    ]);
    expect(batch.items.slice(3).every((item) => item.status === "Completed")).toBe(true);
  });

  it("a source the host could not read fails each item with its read message, without an import", async () => {
    const unreadable = "Could not read this file. Check its size, format and permissions.";
    const batch = harness([source("locked.pdf", unreadable)], ["md", "txt"]);
    await batch.run();
    expect(states(batch.items)).toEqual([`Failed: ${unreadable}`, `Failed: ${unreadable}`]);
    expect(batch.calls).toEqual([]);
  });

  it("the same batch twice fails every item of the second run with the write's sentence", async () => {
    const batch = harness([source("a.md"), source("b.md")], ["md"]);
    await batch.run();
    for (const item of batch.items) {
      item.status = "Queued";
    }
    await batch.run();
    expect(states(batch.items)).toEqual([
      "Failed: An output with that name already exists. Choose another folder.",
      "Failed: An output with that name already exists. Choose another folder.",
    ]);
    expect(batch.items[0]?.path).toBeUndefined();
  });
});

import { describe, expect, it } from "vitest";
import { hasImage, hasMath, preflight, utf8Bytes, type TargetSpec } from "./preflight";
import { missingItems, readyHint } from "./page";
import { titleFromFileName } from "./start";
import { actionErrorText, kActionFallback } from "./actions";

const target = (changes: Partial<TargetSpec>): TargetSpec => ({
  platform: "ghost",
  mode: "simulation",
  endpoint: "",
  username: "",
  thumbnail: "",
  ...changes,
});

const messages = (title: string, markdown: string, targets: TargetSpec[]): Array<[string, boolean]> =>
  preflight(title, markdown, targets).map((check) => [check.message, check.blocking]);

describe("preflight", () => {
  const cases: Array<[string, string, string, TargetSpec[], Array<[string, boolean]>]> = [
    ["simulation only", "T", "Body", [target({})], [["Ghost: simulation sends nothing.", false]]],
    [
      "title of 121 characters",
      "t".repeat(121),
      "Body",
      [target({})],
      [
        ["Use a title with 1–120 characters.", true],
        ["Ghost: simulation sends nothing.", false],
      ],
    ],
    [
      "empty content and no destination",
      " ",
      "\n",
      [],
      [
        ["Use a title with 1–120 characters.", true],
        ["Use nonempty content up to 256 KiB for publishing.", true],
        ["Choose 1–32 destinations.", true],
      ],
    ],
    [
      "image and math",
      "T",
      "![a](b.png) and $x$",
      [target({})],
      [
        [
          "Embedded images are not uploaded by current publishing adapters. Prepare and attach media in the destination editor.",
          false,
        ],
        ["Check equations in the destination; math is handed off as source text.", false],
        ["Ghost: simulation sends nothing.", false],
      ],
    ],
    [
      "WordPress draft over http without user",
      "T",
      "Body",
      [target({ platform: "wordpress", mode: "draft", endpoint: "http://blog.example" })],
      [
        ["WordPress: enter an HTTPS destination without embedded credentials, query or fragment.", true],
        ["WordPress: enter the destination username.", true],
        ["WordPress: success creates a remote draft, not a public article.", false],
      ],
    ],
    [
      "repeated Webhook by normalised URL",
      "T",
      "Body",
      [
        target({ platform: "webhook", mode: "webhook", endpoint: "https://h.example/a" }),
        target({ platform: "webhook", mode: "webhook", endpoint: "https://H.EXAMPLE/a" }),
      ],
      [
        ["Webhook: accepted is not published. Check the destination receipt before retrying.", false],
        ["Webhook: choose each destination once.", true],
        ["Webhook: accepted is not published. Check the destination receipt before retrying.", false],
      ],
    ],
    [
      "Webhook with a query",
      "T",
      "Body",
      [target({ platform: "webhook", mode: "webhook", endpoint: "https://h.example/a?x=1" })],
      [
        ["Webhook: enter an HTTPS destination without embedded credentials, query or fragment.", true],
        ["Webhook: accepted is not published. Check the destination receipt before retrying.", false],
      ],
    ],
    [
      "Hashnode publish and WeChat draft missing fields",
      "T",
      "Body",
      [target({ platform: "wechat", mode: "draft" }), target({ platform: "hashnode", mode: "publish" })],
      [
        ["WeChat: upload a thumbnail and enter its media ID.", true],
        ["WeChat: success creates a remote draft, not a public article.", false],
        ["Hashnode: enter the publication ID.", true],
        ["Hashnode: this delivery requests public publication. Review the queued snapshot before sending.", false],
      ],
    ],
    [
      "assisted X over its limit, images dropped",
      "T",
      `${"a".repeat(300)} ![i](p.png)`,
      [target({ platform: "x", mode: "assisted" })],
      [
        [
          "Embedded images are not uploaded by current publishing adapters. Prepare and attach media in the destination editor.",
          false,
        ],
        ["X: finish in the platform editor; preparing a version does not publish it.", false],
        [
          "X: This version exceeds the 280-character check for a standard X post. Shorten it or choose the platform article editor. Account-specific limits can differ.",
          false,
        ],
      ],
    ],
    [
      "assisted medium is shown by its key",
      "T",
      "Body",
      [target({ platform: "medium", mode: "assisted" })],
      [["medium: finish in the platform editor; preparing a version does not publish it.", false]],
    ],
  ];
  it.each(cases)("%s", (_name, title, markdown, targets, expected) => {
    expect(messages(title, markdown, targets)).toEqual(expected);
  });

  it("measures Markdown in UTF-8 bytes", () => {
    expect(utf8Bytes("aé😀€")).toBe(1 + 2 + 4 + 3);
    const exact = "é".repeat(131_072);
    expect(messages("T", exact, [target({})])).toHaveLength(1);
    expect(messages("T", `${exact}a`, [target({})])[0]).toEqual(["Use nonempty content up to 256 KiB for publishing.", true]);
  });

  it("finds images and math without scanning the text again and again", () => {
    expect(hasImage("![a] (b)")).toBe(false);
    expect(hasImage("![a](b")).toBe(false);
    expect(hasImage("x ![a](b)")).toBe(true);
    expect(hasMath("$$\na\n$$")).toBe(true);
    expect(hasMath("\\(x\\)")).toBe(true);
    expect(hasMath("$5 and\n$6")).toBe(false);
    const hostile = "![".repeat(100_000) + "\\(".repeat(30_000) + "$$";
    const started = performance.now();
    expect(hasImage(hostile)).toBe(false);
    expect(hasMath(hostile)).toBe(false);
    expect(performance.now() - started).toBeLessThan(1000);
  });

  it("runs on a 256 KiB article well within a keystroke", () => {
    const article = "Paragraph with *emphasis*, a [link](https://e.example/) and | pipes |.\n\n".repeat(3600);
    const targets = ["linkedin", "x", "instagram", "youtube", "facebook", "zhihu", "medium"].map((platform) =>
      target({ platform: platform as TargetSpec["platform"], mode: "assisted" }),
    );
    preflight("T", article, targets);
    const started = performance.now();
    for (let run = 0; run < 10; run += 1) {
      preflight("T", article, targets);
    }
    // The bench measures the real goal (16 ms); this bound only catches a gross slowdown.
    expect((performance.now() - started) / 10).toBeLessThan(100);
  });
});

describe("page words", () => {
  it("names what is missing", () => {
    expect(readyHint(missingItems("T", "B", false), false)).toBe("Next: add a destination.");
    expect(readyHint(missingItems(" ", "", false), false)).toBe("Next: add a title, Markdown content, a destination.");
    expect(readyHint([], true)).toBe("Resolve the publishing checks below before queueing.");
    expect(readyHint([], false)).toBe("Ready to queue for the selected destinations.");
  });

  it("drops a trailing .md of any case from the Writer's file name", () => {
    expect(titleFromFileName("Report.MD")).toBe("Report");
    expect(titleFromFileName("notes.md")).toBe("notes");
    expect(titleFromFileName("notes.markdown")).toBe("notes.markdown");
    expect(titleFromFileName("Untitled")).toBe("Untitled");
  });

  it("shows an action's failure as one sentence", () => {
    expect(actionErrorText("Publisher is busy. Try again shortly.")).toBe("Publisher is busy. Try again shortly.");
    expect(actionErrorText(new Error("Content exceeds 256 KiB."))).toBe("Content exceeds 256 KiB.");
    expect(actionErrorText({ message: "Plain object." })).toBe("Plain object.");
    expect(actionErrorText(42)).toBe(kActionFallback);
  });
});

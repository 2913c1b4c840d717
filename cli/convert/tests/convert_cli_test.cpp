/*
 * Runs the convert command end to end against files in a temporary folder, capturing standard
 * output, standard error and optionally the progress stream. Exit code 0 means every output was
 * written. Exit code 1 means some output or the report failed while the rest were still written.
 * Exit code 2 marks a usage error that prints nothing to standard output. Each output prints one
 * line: its path on success, or "source (format): message" on failure, in source order and then
 * format order.
 */
#include "cli/convert/convert_cli.h"
#include "engine/import/docx_import.h"
#include "engine/ocr/png_encode.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <sstream>
#include <vector>

namespace quorvello::convert {
namespace {

// Exit code and everything the command wrote to each stream.
struct CliRun {
    int code = 0;
    std::string out;
    std::string err;
};

// Progress defaults to null, so no progress line is drawn unless a test passes a stream.
CliRun convert(std::vector<std::string> args, std::ostream *progress = nullptr) {
    std::ostringstream out;
    std::ostringstream err;
    CliRun run;
    run.code = run_convert(args, out, err, progress);
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(ConvertCli, MarkdownToDocxAndBack) {
    const platform::testing::TempFolder folder;
    const auto source =
        folder.write("guide.md", "# Guide\n\n- one\n- two\n\nUse `make`.\n\n```\nmake all\n```\n");
    const std::string out = folder.path().string();
    // "docx,md" yields one output per format, in the order given.
    const CliRun first = convert({source.string(), "--to", "docx,md", "--out", out});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, (folder.path() / "guide-converted.docx").string() + "\n" +
                             (folder.path() / "guide-converted.md").string() + "\n");

    // The folder is named through ".." to show that a non-canonical path is accepted; the stem
    // "guide-converted" gains a second "-converted".
    const CliRun back =
        convert({(folder.path() / "guide-converted.docx").string(), "--to", "md", "--out",
                 (folder.path() / "..").string() + "/" + folder.path().filename().string()});
    EXPECT_EQ(back.code, 0) << back.out << back.err;
    // The DOCX round trip separates list items with a blank line, pads inline code with spaces and
    // drops the final newline.
    EXPECT_EQ(platform::testing::read_bytes(folder.path() / "guide-converted-converted.md"),
              "# Guide\n\n- one\n\n- two\n\nUse ` make `.\n\n```\nmake all\n```");
}

TEST(ConvertCli, WritesHtmlAndPlainText) {
    const platform::testing::TempFolder folder;
    const auto source = folder.write("memo.md", "# Memo\n\nCosts $5, see [site](https://e.org).\n");
    const std::string out = folder.path().string();
    const CliRun run = convert({source.string(), "--to", "txt,html", "--out", out});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, (folder.path() / "memo-converted.txt").string() + "\n" +
                           (folder.path() / "memo-converted.html").string() + "\n");
    // Plain text drops the heading marker and writes a link as its text followed by the address in
    // parentheses.
    EXPECT_EQ(platform::testing::read_bytes(folder.path() / "memo-converted.txt"),
              "Memo\nCosts $5, see site (https://e.org).\n");
    const std::string html = platform::testing::read_bytes(folder.path() / "memo-converted.html");
    EXPECT_TRUE(html.starts_with("<!doctype html><html lang=\"en\">"));
    // The HTML heading gets an id made from its text and a tabindex of -1.
    EXPECT_NE(html.find("<body><h1 id=\"memo\" tabindex=\"-1\">Memo</h1>\n<p>Costs $5, see "
                        "<a href=\"https://e.org\">site</a>.</p>\n</body></html>"),
              std::string::npos)
        << html;
}

TEST(ConvertCli, FailedOutputsAreReportedPerLine) {
    const platform::testing::TempFolder folder;
    const auto source = folder.write("notes.txt", "1. Intro");
    // A lone 0xE9 byte is not valid UTF-8, so this source fails with the UTF-8 message while
    // notes.txt is still converted.
    const auto latin = folder.write("latin.md", "caf\xE9");
    const std::string out = folder.path().string();
    const CliRun run = convert({source.string(), latin.string(), "--to", "md", "--out", out});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, (folder.path() / "notes-converted.md").string() + "\n" + latin.string() +
                           " (md): Choose a UTF-8 text file.\n");
    // The Markdown writer escapes the dot so "1. Intro" is not read back as a list item.
    EXPECT_EQ(platform::testing::read_bytes(folder.path() / "notes-converted.md"), "1\\. Intro");

    // The first run's output already exists and is never replaced, so this run fails with exit 1.
    const CliRun again = convert({source.string(), "--to", "md", "--out", out});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.out, source.string() + " (md): An output with that name already exists. Choose "
                                           "another folder.\n");
}

TEST(ConvertCli, UsageErrors) {
    const platform::testing::TempFolder folder;
    const auto source = folder.write("a.md", "x");
    const std::string out = folder.path().string();
    // Each case pairs the arguments with the start of the expected standard error text.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{source.string(), "--to", "rtf", "--out", out}, "Choose a supported output format."},
        {{source.string(), "--to", "md"}, "Choose an output folder first."},
        {{"--to", "md", "--out", out}, "Name at least one input file."},
        {{source.string(), "--out", out}, "Name at least one output format with --to."},
        {{source.string(), "--to", "md", "--out", (folder.path() / "none").string()},
         "The output folder is unavailable."},
        {{source.string(), "--to", "md", "--out", out, "--language", "fra"},
         "Choose the language eng or eng+chi_sim."},
        {{source.string(), "--to"}, "--to needs a value."},
    };
    for (const auto &[args, message] : cases) {
        const CliRun run = convert(args);
        EXPECT_EQ(run.code, 2) << message;
        // Only the start of standard error is checked, so more text may follow the message.
        EXPECT_TRUE(run.err.starts_with(message)) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

TEST(ConvertCli, ReportHoldsEveryOutputLikeTheConverters) {
    const platform::testing::TempFolder folder;
    const auto good = folder.write("memo.md", "# Memo\n\nText.\n");
    const auto unknown = folder.write("notes.rtf", "{\\rtf1 x}");
    const auto out = folder.path() / "out";
    std::filesystem::create_directory(out);
    const auto report = folder.path() / "run.json";
    // md is listed twice, yet each source gets only md and txt, so the report holds 2 sources × 2
    // formats = 4 items, ordered by source and then format.
    const CliRun run = convert({good.string(), unknown.string(), "--to", "md,txt,md", "--out",
                                out.string(), "--report", report.string()});
    EXPECT_EQ(run.code, 1) << run.err;
    const std::string unreadable =
        "Could not read this file. Check its size, format and permissions.";
    EXPECT_EQ(run.out, (out / "memo-converted.md").string() + "\n" +
                           (out / "memo-converted.txt").string() + "\n" + unknown.string() +
                           " (md): " + unreadable + "\n" + unknown.string() +
                           " (txt): " + unreadable + "\n");
    // The report is JSON at the --report path; createdAt must end in "Z", marking UTC.
    const auto json = nlohmann::json::parse(platform::testing::read_bytes(report));
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["mapping"], "Text/table conversion with simplified layout; review OCR results.");
    EXPECT_TRUE(json["createdAt"].get<std::string>().ends_with("Z"));
    ASSERT_EQ(json["items"].size(), 4U);
    const auto &first = json["items"][0];
    EXPECT_EQ(first["name"], "memo.md");
    EXPECT_EQ(first["sourceIndex"], 0);
    EXPECT_EQ(first["format"], "md");
    EXPECT_EQ(first["status"], "Completed");
    EXPECT_EQ(first["message"], "Converted with simplified formatting.");
    EXPECT_EQ(first["path"], (out / "memo-converted.md").string());
    EXPECT_EQ(first["bytes"], platform::testing::read_bytes(out / "memo-converted.md").size());
    // Failed items omit path and bytes, and this Markdown item omits pageCount.
    EXPECT_FALSE(first.contains("pageCount"));
    const auto &last = json["items"][3];
    EXPECT_EQ(last["name"], "notes.rtf");
    EXPECT_EQ(last["sourceIndex"], 1);
    EXPECT_EQ(last["format"], "txt");
    EXPECT_EQ(last["status"], "Failed");
    EXPECT_EQ(last["message"], unreadable);
    EXPECT_FALSE(last.contains("path"));
    EXPECT_FALSE(last.contains("bytes"));

    // The report never replaces a file, and only a .json name is taken.
    const CliRun again = convert(
        {good.string(), "--to", "html", "--out", out.string(), "--report", report.string()});
    // The HTML output is still written and printed; only the existing report is refused, which
    // gives exit 1 rather than 2.
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.err, "A file with that name already exists. Choose a different filename.\n");
    EXPECT_EQ(again.out, (out / "memo-converted.html").string() + "\n");
    const CliRun ending = convert({good.string(), "--to", "md", "--out", out.string(), "--report",
                                   (folder.path() / "run.JSON").string()});
    // The .json check is case-sensitive, and a refused report name is a usage error with exit 2.
    EXPECT_EQ(ending.code, 2);
    EXPECT_TRUE(ending.err.starts_with("Choose a filename ending in .json.\n")) << ending.err;
}

TEST(ConvertCli, AFailedImportIsNotRunAgainForEachFormat) {
    const platform::testing::TempFolder folder;
    // A plain white 40×20 image is sent to text recognition, which the stub always fails.
    ocr::RgbImage white{
        .width = 40, .height = 20, .rgb = std::vector<std::uint8_t>(40 * 20 * 3, 255)};
    const auto png = ocr::encode_png(white);
    ASSERT_TRUE(png);
    const auto scan = folder.path() / "scan.png";
    platform::testing::write_bytes(scan, std::string(png->begin(), png->end()));
    const auto good = folder.write("fine.txt", "fine");
    std::atomic<int> recognitions = 0;
    ConvertSettings settings;
    settings.recognize_text =
        [&recognitions](
            const ocr::RecognitionRequest &) -> std::expected<ocr::RecognizedText, jobs::Error> {
        ++recognitions;
        return std::unexpected(jobs::Error::failure("The recogniser is unavailable."));
    };
    std::ostringstream out;
    std::ostringstream err;
    std::ostringstream progress;
    const std::vector<std::string> args{scan.string(), good.string(), "--to",
                                        "md,txt,html", "--out",       folder.path().string()};
    EXPECT_EQ(run_convert(args, out, err, &progress, settings), 1);
    // The recogniser runs once for scan.png even though three formats are asked for; its failure
    // is repeated on each of the three lines.
    EXPECT_EQ(recognitions.load(), 1);
    const std::string failure = "The recogniser is unavailable.";
    EXPECT_EQ(out.str(), scan.string() + " (md): " + failure + "\n" + scan.string() +
                             " (txt): " + failure + "\n" + scan.string() + " (html): " + failure +
                             "\n" + (folder.path() / "fine-converted.md").string() + "\n" +
                             (folder.path() / "fine-converted.txt").string() + "\n" +
                             (folder.path() / "fine-converted.html").string() + "\n");
    // The progress line was drawn for every output and cleared before each printed line.
    const std::string drawn = progress.str();
    // Two sources × three formats give a total of 6; the first output shows 0/6 while Reading and
    // the last shows 5/6 while Saving.
    EXPECT_NE(drawn.find("0/6 scan.png → MD · Reading"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("5/6 fine.txt → HTML · Saving"), std::string::npos) << drawn;
    // The final clear leaves the terminal line empty.
    EXPECT_TRUE(drawn.ends_with("\r\x1b[K"));
}

TEST(ConvertCli, TheTypesetterScriptIsAskedOnlyOnceAndOnlyForEquations) {
    const platform::testing::TempFolder folder;
    const auto plain = folder.write("plain.md", "# Plain\n\nNo equations.\n");
    const auto first = folder.write("first.md", "Euler: $e^{i\\pi} + 1 = 0$\n");
    const auto second = folder.write("second.md", "Area: $\\pi r^2$\n");
    int asked = 0;
    ConvertSettings settings;
    // Counts how often the typesetter is requested; it returns a default ExportMath.
    settings.math_source = [&asked] {
        ++asked;
        return exports::ExportMath();
    };
    std::ostringstream out;
    std::ostringstream err;
    const std::string dir = folder.path().string();
    const std::vector<std::string> without{plain.string(), "--to", "docx,html", "--out", dir};
    EXPECT_EQ(run_convert(without, out, err, nullptr, settings), 0) << out.str() << err.str();
    // plain.md has no equations, so the source is never asked, even for two formats.
    EXPECT_EQ(asked, 0);
    const std::vector<std::string> with{first.string(), second.string(), "--to",
                                        "docx,html",    "--out",         dir};
    EXPECT_EQ(run_convert(with, out, err, nullptr, settings), 0) << out.str() << err.str();
    // Two files with equations and two formats each still ask only once in the run.
    EXPECT_EQ(asked, 1);
}

// Nine inputs pass the cap of 8 named in the message; the run stops with exit 2 and prints no
// output lines.
TEST(ConvertCli, NineFilesAreRefusedBeforeAnyIsRead) {
    const platform::testing::TempFolder folder;
    std::vector<std::string> args;
    for (int i = 0; i < 9; ++i) {
        args.push_back(folder.write("f" + std::to_string(i) + ".md", "x").string());
    }
    args.insert(args.end(), {"--to", "md", "--out", folder.path().string()});
    const CliRun run = convert(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "Choose up to 8 files per batch.\n");
    EXPECT_EQ(run.out, "");
}

} // namespace
} // namespace quorvello::convert

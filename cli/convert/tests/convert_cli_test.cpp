#include "cli/convert/convert_cli.h"
#include "engine/import/docx_import.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace quorvello::convert {
namespace {

struct CliRun {
    int code = 0;
    std::string out;
    std::string err;
};

CliRun convert(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    CliRun run;
    run.code = run_convert(args, out, err, nullptr);
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(ConvertCli, MarkdownToDocxAndBack) {
    const platform::testing::TempFolder folder;
    const auto source =
        folder.write("guide.md", "# Guide\n\n- one\n- two\n\nUse `make`.\n\n```\nmake all\n```\n");
    const std::string out = folder.path().string();
    const CliRun first = convert({source.string(), "--to", "docx,md", "--out", out});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, (folder.path() / "guide-converted.docx").string() + "\n" +
                             (folder.path() / "guide-converted.md").string() + "\n");

    const CliRun back =
        convert({(folder.path() / "guide-converted.docx").string(), "--to", "md", "--out",
                 (folder.path() / "..").string() + "/" + folder.path().filename().string()});
    EXPECT_EQ(back.code, 0) << back.out << back.err;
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
    EXPECT_EQ(platform::testing::read_bytes(folder.path() / "memo-converted.txt"),
              "Memo\nCosts $5, see site (https://e.org).\n");
    const std::string html = platform::testing::read_bytes(folder.path() / "memo-converted.html");
    EXPECT_TRUE(html.starts_with("<!doctype html><html lang=\"en\">"));
    EXPECT_NE(html.find("<body><h1 id=\"memo\" tabindex=\"-1\">Memo</h1>\n<p>Costs $5, see "
                        "<a href=\"https://e.org\">site</a>.</p>\n</body></html>"),
              std::string::npos)
        << html;
}

TEST(ConvertCli, FailedOutputsAreReportedPerLine) {
    const platform::testing::TempFolder folder;
    const auto source = folder.write("notes.txt", "1. Intro");
    const auto latin = folder.write("latin.md", "caf\xE9");
    const std::string out = folder.path().string();
    const CliRun run = convert({source.string(), latin.string(), "--to", "md", "--out", out});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, (folder.path() / "notes-converted.md").string() + "\n" + latin.string() +
                           " (md): Choose a UTF-8 text file.\n");
    EXPECT_EQ(platform::testing::read_bytes(folder.path() / "notes-converted.md"), "1\\. Intro");

    const CliRun again = convert({source.string(), "--to", "md", "--out", out});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.out, source.string() + " (md): An output with that name already exists. Choose "
                                           "another folder.\n");
}

TEST(ConvertCli, UsageErrors) {
    const platform::testing::TempFolder folder;
    const auto source = folder.write("a.md", "x");
    const std::string out = folder.path().string();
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
        EXPECT_TRUE(run.err.starts_with(message)) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

} // namespace
} // namespace quorvello::convert

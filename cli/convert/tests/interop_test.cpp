// Real peers: LibreOffice must open every DOCX we write, and our importer must read the DOCX
// files LibreOffice and pandoc write. Skipped when the peers are not installed.
#include "engine/export/docx_export.h"
#include "engine/import/dispatch.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace quorvello::convert {
namespace {

// `command -v` exits with zero only when the shell finds the program; its output is discarded, so
// a skipped test prints nothing extra.
bool installed(const char *program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Single quotes keep paths that contain spaces as one shell word in the command lines below.
std::string quoted(const std::filesystem::path &path) {
    return "'" + path.string() + "'";
}

// One LibreOffice run for all files, with a private profile so parallel runs cannot clash.
bool soffice_convert(const platform::testing::TempFolder &folder, std::string_view filter,
                     const std::vector<std::filesystem::path> &files,
                     const std::filesystem::path &out) {
    // timeout 300 limits the whole batch to 300 seconds, so a hung soffice fails the test instead
    // of stalling it.
    std::string command = "timeout 300 soffice -env:UserInstallation=file://" +
                          (folder.path() / "profile").string() + " --headless --convert-to '" +
                          std::string(filter) + "' --outdir " + quoted(out);
    for (const auto &file : files) {
        command += " " + quoted(file);
    }
    command += " >/dev/null 2>&1";
    // Returns true only when the command exits with zero, which fails if soffice fails or timeout
    // kills it.
    return std::system(command.c_str()) == 0;
}

// Reads the file, marks it as docx, and imports it with default options; on failure the message
// goes into a non-fatal expectation and an empty string is returned, so the caller's comparison
// fails as well.
std::string import_docx_file(const std::filesystem::path &file) {
    imports::ImportSource source;
    source.name = file.filename().string();
    source.kind = "docx";
    const std::string bytes = platform::testing::read_bytes(file);
    source.bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    auto markdown = imports::import_source(source, {});
    EXPECT_TRUE(markdown.has_value()) << (markdown ? "" : markdown.error().message);
    return markdown ? *markdown : std::string();
}

// The name is also the file stem of each case's .docx, .pdf and .txt files.
struct ExportCase {
    std::string name;
    std::string markdown;
    std::vector<std::string> expected_text;
};

TEST(DocxInterop, LibreOfficeOpensOurExports) {
    if (!installed("soffice") || !installed("pdftotext")) {
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    }
    std::string deep_list;
    // Nine bullet levels, two spaces deeper each time: level 1 has no indent and level 9 has 16
    // spaces; only the first and last are checked.
    for (int level = 0; level < 9; ++level) {
        deep_list += std::string(static_cast<std::size_t>(level) * 2, ' ') + "- level " +
                     std::to_string(level + 1) + "\n";
    }
    // The table row checks that & and angle brackets survive escaping, the code row expects the
    // link URL in parentheses after its text, and the math row expects the delimited TeX source in
    // the PDF text.
    const std::vector<ExportCase> cases{
        {"structure",
         "# Main heading\n\n## Second heading\n\nBody with **bold** and `inline code`.\n\n"
         "1. first item\n2. second item\n   - nested bullet\n\n- other list\n",
         {"Main heading", "Second heading", "first item", "second item", "nested bullet",
          "other list", "inline code"}},
        {"table",
         "| Name | Value |\n|---|---|\n| alpha | 1 |\n| beta & <gamma> | 2 |\n",
         {"Name", "Value", "alpha", "beta & <gamma>"}},
        {"code",
         "```\nint main() {\n    return 0;\n}\n```\n\n---\n\n> quoted [link](https://e.com)\n",
         {"int main() {", "return 0;", "quoted link (https://e.com)"}},
        {"deep", deep_list, {"level 1", "level 9"}},
        {"math", "Inline $a<b$ math.\n\n$$\nx^2\n$$\n", {"$a<b$", "$$x^2$$"}},
    };
    const platform::testing::TempFolder folder;
    std::vector<std::filesystem::path> files;
    for (const ExportCase &test : cases) {
        // The equation function is tex_source_run, so the math case is checked as plain text in
        // the PDF.
        const exports::DocxEquationFunction tex = exports::tex_source_run;
        const auto bytes = exports::create_docx(test.markdown, &tex);
        ASSERT_TRUE(bytes.has_value()) << test.name;
        files.push_back(
            folder.write(test.name + ".docx", std::string(bytes->begin(), bytes->end())));
    }
    const auto pdf_folder = folder.path() / "pdf";
    std::filesystem::create_directory(pdf_folder);
    ASSERT_TRUE(soffice_convert(folder, "pdf", files, pdf_folder));
    for (const ExportCase &test : cases) {
        const auto pdf = pdf_folder / (test.name + ".pdf");
        const auto text_file = folder.path() / (test.name + ".txt");
        // The PDF text is searched for each expected string on its own, so the test checks
        // presence but not order.
        ASSERT_EQ(std::system(("pdftotext " + quoted(pdf) + " " + quoted(text_file)).c_str()), 0)
            << test.name;
        const std::string text = platform::testing::read_bytes(text_file);
        for (const std::string &expected : test.expected_text) {
            EXPECT_NE(text.find(expected), std::string::npos)
                << test.name << ": " << expected << "\n"
                << text;
        }
    }
}

// The output both peers must produce for the same content: heading marks restored, inline styles
// as Markdown, and ordered items separated by blank lines.
constexpr std::string_view kExpectedStructure =
    "# Title\n\n## Sub\n\nSome **bold** and *it* with [link](https://example.com/).\n\n"
    "1. first\n\n2. second\n\n";

TEST(DocxInterop, ReadsDocxWrittenByLibreOffice) {
    if (!installed("soffice")) {
        GTEST_SKIP() << "LibreOffice is not installed";
    }
    const platform::testing::TempFolder folder;
    const auto html = folder.write(
        "page.html",
        "<html><body><h1>Title</h1><h2>Sub</h2><p>Some <b>bold</b> and <i>it</i> with "
        "<a href=\"https://example.com/\">link</a>.</p><ol><li>first</li><li>second</li></ol>"
        "<ul><li>dot</li></ul><table border=\"1\"><tr><td>a</td><td>b</td></tr><tr><td>1</td>"
        "<td>2</td></tr></table></body></html>");
    // The filter selects Word's XML format; soffice names its output page.docx after the input
    // stem.
    ASSERT_TRUE(soffice_convert(folder, "docx:MS Word 2007 XML", {html}, folder.path()));
    EXPECT_EQ(import_docx_file(folder.path() / "page.docx"),
              std::string(kExpectedStructure) + "- dot\n\n| a | b |\n| --- | --- |\n| 1 | 2 |");
}

TEST(DocxInterop, ReadsDocxWrittenByPandoc) {
    if (!installed("pandoc")) {
        GTEST_SKIP() << "pandoc is not installed";
    }
    const platform::testing::TempFolder folder;
    const auto markdown = folder.write(
        "page.md",
        "# Title\n\n## Sub\n\nSome **bold** and *it* with [link](https://example.com/).\n\n"
        "1. first\n2. second\n    - nested\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    const auto docx = folder.path() / "page.docx";
    ASSERT_EQ(std::system(("pandoc " + quoted(markdown) + " -o " + quoted(docx)).c_str()), 0);
    // pandoc's nested bullet comes back indented three spaces under its ordered item.
    EXPECT_EQ(import_docx_file(docx), std::string(kExpectedStructure) +
                                          "   - nested\n\n| a | b |\n| --- | --- |\n| 1 | 2 |");
}

TEST(DocxInterop, OurExportComesBackWithItsStructure) {
    const std::string markdown = "# Heading\n\n1. one\n   - sub\n2. two\n\nUse `x` here.\n\n"
                                 "```\nline one\nline `two`\n```\n";
    // No equation function is passed, because this Markdown has no math.
    const auto bytes = exports::create_docx(markdown, nullptr);
    ASSERT_TRUE(bytes.has_value());
    const platform::testing::TempFolder folder;
    const auto file = folder.write("round.docx", std::string(bytes->begin(), bytes->end()));
    // Inline code comes back with a space inside each backtick, list items are separated by blank
    // lines, and a backtick inside a fenced block is kept.
    EXPECT_EQ(import_docx_file(file),
              "# Heading\n\n1. one\n\n   - sub\n\n2. two\n\nUse ` x ` here.\n\n"
              "```\nline one\nline `two`\n```");
}

} // namespace
} // namespace quorvello::convert

// Equations in DOCX outputs: Office Math from the typesetter, TeX source with the exporter's
// warning for what Office Math cannot express, and LibreOffice reading the result.
#include "cli/convert/convert_cli.h"
#include "engine/export/docx_export.h"
#include "engine/export/export_format.h"
#include "engine/export/export_math.h"
#include "engine/math/math_engine.h"
#include "engine/zip/package_reader.h"
#include "platform/tests/temp_folder.h"

#include "engine/math/tests/bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace quorvello::convert {
namespace {

// Every test except the time-limit one shares this engine.
const math::MathEngine &engine() {
    return math::testing::shared_engine();
}

// Unpacks the DOCX and returns word/document.xml. On failure it records a test failure and returns
// an empty string, so the searches that follow fail instead of crashing.
std::string document_xml(const std::vector<std::uint8_t> &docx) {
    auto parts = zip::docx_parts(docx);
    EXPECT_TRUE(parts.has_value()) << (parts ? "" : parts.error().message);
    return parts ? (*parts)["word/document.xml"] : std::string();
}

// Resumes one byte after each match, so overlapping matches count: "aa" occurs twice in "aaa".
std::size_t count(std::string_view text, std::string_view part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

struct ExportRun {
    std::string document;
    std::vector<std::string> warnings;
};

// Calls the exporter directly with the Office Math function, without the command line, and keeps
// only the document part and the warnings; a failed export yields an empty run.
ExportRun export_docx(std::string_view markdown) {
    exports::ExportOptions options;
    options.office_math = exports::office_math_function(engine());
    auto result = exports::export_source(markdown, "docx", options);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
    if (!result) {
        return {};
    }
    return {document_xml(result->bytes), result->warnings};
}

// Each equation converted to Office Math opens with this element, so counting the element counts
// those equations.
constexpr std::string_view kOfficeMathOpen =
    R"(<m:oMath xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math">)";

struct EquationCase {
    std::string name;
    std::string markdown;
    /// Parts that must appear in word/document.xml.
    std::vector<std::string> expected;
    /// How many equations become Office Math.
    std::size_t office_math;
    /// Whether the "kept as TeX source" warning is given.
    bool kept_as_tex;
};

TEST(DocxMath, EquationsBecomeOfficeMathUnlessItCannotExpressThem) {
    // In "one of two stays TeX", the hat accent converts while both boxed equations stay as TeX,
    // with '<' escaped to &lt;; the warning still appears once, not once per equation.
    const std::vector<EquationCase> cases{
        {"inline and display",
         "Inline $x^2$ here.\n\n$$\n\\frac{a}{b}\n$$\n",
         {"<m:sSup><m:e><m:r><m:t xml:space=\"preserve\">x</m:t></m:r></m:e>",
          "<m:sup><m:r><m:t xml:space=\"preserve\">2</m:t></m:r></m:sup></m:sSup>",
          "<m:f><m:num><m:r><m:t xml:space=\"preserve\">a</m:t></m:r></m:num>"},
         2,
         false},
        {"sum limits", "$$\n\\sum_{i=1}^{n} x_i\n$$\n", {"<m:limUpp><m:e><m:limLow>"}, 1, false},
        {"boxed stays TeX", "$$\n\\boxed{x}\n$$\n", {"$$\\boxed{x}$$"}, 0, true},
        {"refused stays TeX",
         "See $\\href{https://example.com}{x}$.",
         {"$\\href{https://example.com}{x}$"},
         0,
         true},
        {"one of two stays TeX",
         "$\\hat{x}$ and $\\boxed{a<b}$ and $\\boxed{c}$",
         {"<m:acc>", "$\\boxed{a&lt;b}$", "$\\boxed{c}$"},
         1,
         true},
        {"no math, no warning", "Costs 5 dollars.", {"Costs 5 dollars."}, 0, false},
    };
    for (const EquationCase &test : cases) {
        const ExportRun run = export_docx(test.markdown);
        for (const std::string &part : test.expected) {
            EXPECT_NE(run.document.find(part), std::string::npos)
                << test.name << ": " << part << "\n"
                << run.document;
        }
        // An exact count also shows that no other equation was converted.
        EXPECT_EQ(count(run.document, kOfficeMathOpen), test.office_math) << test.name;
        // The warning list must match exactly, so an extra or repeated warning fails the case.
        const std::vector<std::string> expected_warnings =
            test.kept_as_tex
                ? std::vector<std::string>{std::string(exports::kEquationKeptAsTexWarning)}
                : std::vector<std::string>{};
        EXPECT_EQ(run.warnings, expected_warnings) << test.name;
    }
}

// Reads a written file back as bytes for docx_parts.
std::vector<std::uint8_t> file_bytes(const std::filesystem::path &file) {
    const std::string text = platform::testing::read_bytes(file);
    return {text.begin(), text.end()};
}

// Joins standard output and standard error into one string so a failure message shows both.
int run_cli(const std::vector<std::string> &args, const ConvertSettings &settings,
            std::string &out) {
    std::ostringstream out_stream;
    std::ostringstream err_stream;
    const int code = run_convert(args, out_stream, err_stream, nullptr, settings);
    out = out_stream.str() + err_stream.str();
    return code;
}

TEST(DocxMath, ConvertCommandWritesOfficeMath) {
    const platform::testing::TempFolder folder;
    const auto source = folder.write("paper.md", "# Paper\n\nArea $\\pi r^2$ of a circle.\n\n"
                                                 "$$\n\\sqrt{a^2+b^2}\n$$\n");
    ConvertSettings settings;
    // With the typesetter turned on through settings, the DOCX from the command carries both
    // equations as Office Math.
    settings.math = exports::export_math_on(engine());
    std::string out;
    ASSERT_EQ(
        run_cli({source.string(), "--to", "docx", "--out", folder.path().string()}, settings, out),
        0)
        << out;
    const std::string document = document_xml(file_bytes(folder.path() / "paper-converted.docx"));
    EXPECT_EQ(count(document, kOfficeMathOpen), 2U) << document;
    // The square root has no index, so its degree is hidden.
    EXPECT_NE(document.find("<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr>"),
              std::string::npos)
        << document;
    // No '$' is left, so neither equation stayed as TeX source.
    EXPECT_EQ(document.find("$"), std::string::npos) << document;
}

// Asks the shell whether the program is on the path; command -v exits with 0 only when it finds
// it.
bool installed(const char *program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Wraps a path in single quotes for the shell commands below.
std::string quoted(const std::filesystem::path &path) {
    return "'" + path.string() + "'";
}

TEST(DocxMath, LibreOfficeShowsTheEquations) {
    // The test is skipped, not failed, when the tools are absent.
    if (!installed("soffice") || !installed("pdftotext")) {
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    }
    const platform::testing::TempFolder folder;
    const auto source =
        folder.write("formulas.md", "Energy $E=mc^2$ holds.\n\n$$\n\\frac{\\alpha}{\\beta}\n$$\n\n"
                                    "Boxed $\\boxed{z}$ stays.\n");
    ConvertSettings settings;
    settings.math = exports::export_math_on(engine());
    std::string out;
    ASSERT_EQ(
        run_cli({source.string(), "--to", "docx", "--out", folder.path().string()}, settings, out),
        0)
        << out;
    const auto docx = folder.path() / "formulas-converted.docx";
    // The inline equation must already be Office Math before LibreOffice reads the file.
    ASSERT_EQ(document_xml(file_bytes(docx)).find("$E=mc^2$"), std::string::npos);
    // A profile inside the temporary folder keeps the headless run apart from any user profile,
    // and the 300-second timeout bounds how long it can run.
    const std::string command = "timeout 300 soffice -env:UserInstallation=file://" +
                                (folder.path() / "profile").string() +
                                " --headless --convert-to pdf --outdir " + quoted(folder.path()) +
                                " " + quoted(docx) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto text_file = folder.path() / "formulas.txt";
    ASSERT_EQ(std::system(("pdftotext " + quoted(folder.path() / "formulas-converted.pdf") + " " +
                           quoted(text_file))
                              .c_str()),
              0);
    const std::string text = platform::testing::read_bytes(text_file);
    // The Greek letters can only appear if the fraction was rendered from Office Math, while the
    // boxed equation shows as its TeX source text.
    for (const std::string expected : {"Energy", "E", "mc", "α", "β", "$\\boxed{z}$"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

TEST(DocxMath, AnOutputPastItsTimeLimitFailsAndWritesNothing) {
    const platform::testing::TempFolder folder;
    const auto source = folder.write("slow.md", "Typeset $x^2$ first.\n");
    // A fresh engine must load the typesetter, which takes far longer than a millisecond.
    const math::MathEngine fresh(math::testing::bundle_script());
    ConvertSettings settings;
    settings.math = exports::export_math_on(fresh);
    // A 1 ms limit fails the output with the timeout message and leaves no file.
    settings.output_time_limit = std::chrono::milliseconds(1);
    std::string out;
    EXPECT_EQ(
        run_cli({source.string(), "--to", "docx", "--out", folder.path().string()}, settings, out),
        1);
    EXPECT_EQ(out, source.string() + " (docx): Conversion timed out. Try a smaller document.\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "slow-converted.docx"));

    // At the normal limit the same engine succeeds, and the name is free because the timed-out run
    // wrote nothing.
    settings.output_time_limit = kOutputTimeLimit;
    EXPECT_EQ(
        run_cli({source.string(), "--to", "docx", "--out", folder.path().string()}, settings, out),
        0)
        << out;
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "slow-converted.docx"));
}

} // namespace
} // namespace quorvello::convert

// Differential test: the dialect's HTML against npm markdown-it configured the same way
// (raw HTML off, typographer off, tables and strikethrough on, bare-address links only in
// the preview's option set), over real Markdown files on this machine and our fixtures.
// Math and heading anchors differ on purpose and are switched off for the comparison.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/markdown/html_renderer.h"
#include "engine/markdown/parser.h"

namespace quorvello::markdown {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes in binary mode, with no newline translation, so the parser
// sees the same bytes the script is given. A file that cannot be opened yields an empty string.
std::string read_file(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length: 0xxxxxxx is 1, 110xxxxx is 2,
        // 1110xxxx is 3 and 11110xxx is 4. A continuation byte (10xxxxxx), or 0xF8 and above, in
        // lead position gives 0. Example: for 0xC3 0xA9, 0xC3 >> 5 == 6 gives length 2, and 0xA9 &
        // 0xC0 == 0x80 passes.
        std::size_t length = byte < 0x80         ? 1
                             : (byte >> 5) == 6  ? 2
                             : (byte >> 4) == 14 ? 3
                             : (byte >> 3) == 30 ? 4
                                                 : 0;
        // A bad lead byte, or a sequence cut off by the end of the text, fails at once. An empty
        // text counts as valid.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0U) != 0x80U) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Gathers the fixture .md files (non-recursively) and every .md or .markdown file under
// /usr/share/doc. It then sorts them so each run sends the same list in the same order.
std::vector<fs::path> corpus() {
    std::vector<fs::path> files;
    const fs::path fixtures = fs::path(QUORVELLO_SOURCE_DIR) / "engine/markdown/tests/fixtures";
    for (const auto &entry : fs::directory_iterator(fixtures)) {
        if (entry.path().extension() == ".md") {
            files.push_back(entry.path());
        }
    }
    // The system walk reports errors through `error` instead of throwing. Directories it may not
    // read are skipped, and the loop stops at the first other error, keeping whatever it found
    // before that.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(
             "/usr/share/doc", fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path &path = it->path();
        if (it->is_regular_file(error) &&
            (path.extension() == ".md" || path.extension() == ".markdown")) {
            // markdown-it reads text as UTF-8; files that are not valid UTF-8 are left out.
            if (is_valid_utf8(read_file(path))) {
                files.push_back(path);
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Comparison {
    std::size_t files = 0;
    std::vector<std::string> mismatches;
};

Comparison compare_with_markdown_it(const Options &options, bool linkify) {
    const std::vector<fs::path> files = corpus();
    // The process id and the -l/-p suffix keep the two tests, and concurrent runs, in separate
    // directories.
    const fs::path work =
        fs::temp_directory_path() /
        ("quorvello-mdit-" + std::to_string(::getpid()) + (linkify ? "-l" : "-p"));
    fs::create_directories(work);
    {
        std::ofstream list(work / "files.txt");
        for (const fs::path &file : files) {
            list << file.string() << "\n";
        }
    }
    const std::string script =
        std::string(QUORVELLO_SOURCE_DIR) + "/engine/markdown/tests/markdown_it_render.mjs";
    const std::string command = "node '" + script + "' '" + (work / "files.txt").string() + "' '" +
                                work.string() + "' " + (linkify ? "1" : "0");
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "markdown-it could not run (is node installed and `npm ci` done?): "
                         << command;
    Comparison result;
    result.files = files.size();
    // Output i.html is paired with files[i], so the comparison relies on the outputs being
    // numbered in the order of files.txt. If node failed, nothing is compared and `mismatches`
    // stays empty.
    for (std::size_t i = 0; i < files.size() && status == 0; ++i) {
        const std::string expected = read_file(work / (std::to_string(i) + ".html"));
        std::string source = read_file(files[i]);
        const std::string actual = render_html(parse(source, options));
        if (actual != expected) {
            result.mismatches.push_back(files[i].string());
            // Both renderings of a differing file are written side by side under mismatch/ so they
            // can be compared by hand.
            const fs::path diff_dir = work / "mismatch";
            fs::create_directories(diff_dir);
            std::ofstream(diff_dir / (std::to_string(i) + ".ours.html")) << actual;
            std::ofstream(diff_dir / (std::to_string(i) + ".theirs.html")) << expected;
        }
    }
    // For example, 48 agreeing files out of 50 prints 96 %. An empty corpus prints 0 instead of
    // dividing by zero.
    std::cout << "markdown-it agreement (" << (linkify ? "preview links" : "exporters")
              << "): " << files.size() - result.mismatches.size() << " of " << files.size()
              << " files ("
              << (files.empty()
                      ? 0.0
                      : 100.0 * static_cast<double>(files.size() - result.mismatches.size()) /
                            static_cast<double>(files.size()))
              << " %); outputs kept in " << work.string() << "\n";
    for (const std::string &file : result.mismatches) {
        std::cout << "  differs: " << file << "\n";
    }
    // The directory is deleted when no file differed, which includes a failed node run. Otherwise
    // it is kept together with its mismatch outputs.
    if (result.mismatches.empty()) {
        fs::remove_all(work);
    }
    return result;
}

TEST(MarkdownItDifferential, ExportersDialectMatchesOnRealFiles) {
    const Comparison result = compare_with_markdown_it(Options::exporter(), false);
    // The lower bound stops the test from passing on an almost empty corpus.
    EXPECT_GE(result.files, 20U);
    EXPECT_TRUE(result.mismatches.empty()) << result.mismatches.size() << " files differ";
}

TEST(MarkdownItDifferential, PreviewLinksMatchOnRealFiles) {
    Options options = Options::preview();
    // Math and heading anchors are the dialect's own rules; markdown-it has neither.
    options.math = false;
    options.heading_anchors = false;
    const Comparison result = compare_with_markdown_it(options, true);
    EXPECT_GE(result.files, 20U);
    EXPECT_TRUE(result.mismatches.empty()) << result.mismatches.size() << " files differ";
}

} // namespace
} // namespace quorvello::markdown

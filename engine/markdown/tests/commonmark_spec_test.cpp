// Runs every example of the CommonMark 0.31 specification (npm package commonmark-spec)
// against the parser in plain CommonMark mode, and the examples the dialect does not change
// in the dialect too.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/markdown/html_renderer.h"
#include "engine/markdown/parser.h"

namespace quorvello::markdown {
namespace {

// One example from the spec file: its 1-based number in file order, the nearest heading above it,
// and the Markdown input and expected HTML with every line ending in "\n".
struct SpecExample {
    int number = 0;
    std::string section;
    std::string markdown;
    std::string html;
};

// Each occurrence of the three-byte sequence is replaced by a tab; pos then steps one past the tab
// so the next search starts after it.
std::string replace_arrows(std::string text) {
    const std::string arrow = "\xE2\x86\x92";
    for (std::size_t pos = text.find(arrow); pos != std::string::npos;
         pos = text.find(arrow, pos)) {
        text.replace(pos, arrow.size(), "\t");
        ++pos;
    }
    return text;
}

std::vector<SpecExample> load_examples() {
    const std::string path =
        std::string(QUORVELLO_SOURCE_DIR) + "/node_modules/commonmark-spec/spec.txt";
    std::ifstream file(path);
    if (!file) {
        ADD_FAILURE() << "The CommonMark examples are missing: " << path
                      << " (install the npm packages with `npm ci`).";
        return {};
    }
    // Examples sit between lines of exactly 32 backticks; only a fence followed by " example"
    // opens one, so other fences in the file are ignored.
    const std::string fence(32, '`');
    std::vector<SpecExample> examples;
    std::string line;
    std::string section;
    // A three-state line scanner: Outside waits for an opening fence and tracks the latest
    // heading, Markdown collects input until a lone ".", Html collects output until the closing
    // fence.
    enum class State { Outside, Markdown, Html } state = State::Outside;
    SpecExample current;
    while (std::getline(file, line)) {
        if (state == State::Outside) {
            if (line == fence + " example") {
                current = SpecExample{};
                // Numbers count from 1 in file order, so an example's number is its index in the
                // returned vector plus one.
                current.number = static_cast<int>(examples.size()) + 1;
                current.section = section;
                state = State::Markdown;
            } else if (line.starts_with("#")) {
                // The heading text after its leading '#' marks and spaces becomes the section of
                // the examples that follow.
                section = line.substr(line.find_first_not_of("# "));
            }
        } else if (state == State::Markdown) {
            if (line == ".") {
                state = State::Html;
            } else {
                current.markdown += line + "\n";
            }
        } else if (line == fence) {
            // Substitution waits until an example is complete and covers both its input and its
            // expected output.
            current.markdown = replace_arrows(current.markdown);
            current.html = replace_arrows(current.html);
            examples.push_back(current);
            state = State::Outside;
        } else {
            current.html += line + "\n";
        }
    }
    return examples;
}

TEST(CommonMarkSpec, EveryExamplePassesInCommonMarkMode) {
    const std::vector<SpecExample> examples = load_examples();
    // A floor of 650 keeps a truncated or misread spec file from making the test pass with few
    // examples.
    ASSERT_GE(examples.size(), 650U) << "The CommonMark example list looks incomplete.";
    int passed = 0;
    for (const SpecExample &example : examples) {
        const std::string actual = render_html(parse(example.markdown, Options::commonmark()));
        if (actual == example.html) {
            ++passed;
        } else {
            // Each mismatch is reported on its own, so one run lists every failing example with
            // its input, expected and actual output.
            ADD_FAILURE() << "Example " << example.number << " (" << example.section
                          << ")\n--- markdown\n"
                          << example.markdown << "--- expected\n"
                          << example.html << "--- actual\n"
                          << actual;
        }
    }
    std::cout << "CommonMark examples passed: " << passed << " of " << examples.size() << "\n";
}

// The dialect changes output only through raw HTML, tables, strikethrough and the
// destination filter; examples that use none of them render the same in the dialect.
TEST(CommonMarkSpec, UnaffectedExamplesRenderTheSameInTheDialect) {
    const std::vector<SpecExample> examples = load_examples();
    ASSERT_FALSE(examples.empty());
    int compared = 0;
    for (const SpecExample &example : examples) {
        const std::string &text = example.markdown;
        // Any example containing '<', '|', '~', '$' or ':' is skipped: a coarse filter covering
        // raw HTML, tables, strikethrough, dollars and anything scheme-like the destination filter
        // could touch.
        if (text.find_first_of("<|~$") != std::string::npos ||
            text.find(':') != std::string::npos) {
            continue;
        }
        ++compared;
        const std::string actual = render_html(parse(text, Options::exporter()));
        EXPECT_EQ(actual, example.html) << "Example " << example.number << " in the dialect";
    }
    // At least 301 examples must remain, so the filter cannot silently exclude almost everything.
    EXPECT_GT(compared, 300);
}

} // namespace
} // namespace quorvello::markdown

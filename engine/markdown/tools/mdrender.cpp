// mdrender: reads Markdown on standard input and writes HTML (or the token stream as JSON)
// on standard output. A developer tool for the conformance tests and benchmarks.
//
//   mdrender               the exporters' dialect (no math, no bare-address links, no anchors)
//   mdrender --preview     the preview's dialect (bare-address links, math, heading anchors)
//   mdrender --math        the exporters' dialect with the math extension
//   mdrender --commonmark  plain CommonMark 0.31 (raw HTML allowed, no extensions, no filter)
//   mdrender --tokens      the token stream as JSON instead of HTML (combines with the above)

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "engine/markdown/html_renderer.h"
#include "engine/markdown/parser.h"
#include "engine/markdown/token_json.h"

namespace {

int usage(std::string_view problem) {
    std::cerr << "mdrender: " << problem << "\n"
              << "usage: mdrender [--preview | --math | --commonmark] [--tokens] < input.md\n";
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    using quorvello::markdown::Options;
    Options options = Options::exporter();
    int dialects = 0;
    bool tokens = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--preview") {
            options = Options::preview();
            ++dialects;
        } else if (flag == "--math") {
            options = Options::exporter_with_math();
            ++dialects;
        } else if (flag == "--commonmark") {
            options = Options::commonmark();
            ++dialects;
        } else if (flag == "--tokens") {
            tokens = true;
        } else {
            return usage("unknown option " + std::string(flag) + ".");
        }
    }
    if (dialects > 1) {
        return usage("choose at most one of --preview, --math and --commonmark.");
    }
    std::string input;
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        input.reserve(static_cast<std::size_t>(status.st_size));
    }
    char buffer[1 << 16];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
        input.append(buffer, got);
    }
    if (std::ferror(stdin) != 0) {
        std::cerr << "mdrender: could not read standard input.\n";
        return 1;
    }
    if (tokens) {
        const auto document = quorvello::markdown::parse(input, options);
        const std::string output = quorvello::markdown::tokens_to_json(document.tokens());
        std::fwrite(output.data(), 1, output.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Block by block, so neither the token list nor the HTML grows with the whole input.
    constexpr std::size_t kFlushSize = 1 << 16;
    quorvello::markdown::HtmlRenderer renderer;
    std::string output;
    bool written = true;
    const auto flush = [&] {
        written = written && std::fwrite(output.data(), 1, output.size(), stdout) == output.size();
        output.clear();
    };
    quorvello::markdown::parse_blocks(std::move(input), options,
                                      [&](std::span<const quorvello::markdown::Token> block) {
                                          renderer.render(block, output);
                                          if (output.size() >= kFlushSize) {
                                              flush();
                                          }
                                      });
    flush();
    if (!written || std::fflush(stdout) != 0) {
        std::cerr << "mdrender: could not write standard output.\n";
        return 1;
    }
    return 0;
}

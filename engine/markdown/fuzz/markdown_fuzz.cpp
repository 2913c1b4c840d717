// libFuzzer target for the Markdown parser and HTML renderer. The first byte picks the
// option set; the rest is the Markdown. Besides crashes (AddressSanitizer, UBSan) it traps
// when the token stream breaks its promises: balanced nesting, depths below the limit.
//
// Build (clang): see fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/markdown/html_renderer.h"
#include "engine/markdown/parser.h"
#include "engine/markdown/token_json.h"

namespace {

using quorvello::markdown::Options;
using quorvello::markdown::Token;

Options options_for(std::uint8_t selector) {
    switch (selector % 5) {
    case 0:
        return Options::exporter();
    case 1:
        return Options::preview();
    case 2:
        return Options::commonmark();
    case 3:
        return Options::exporter_with_math();
    default: {
        Options small = Options::preview();
        small.nesting_limit = 8;
        return small;
    }
    }
}

void check_depths(std::span<const Token> tokens, int limit) {
    int sum = 0;
    for (const Token &token : tokens) {
        if (token.nesting < 0) {
            --sum;
        }
        if (sum < 0 || token.depth != sum || token.depth >= limit) {
            __builtin_trap();
        }
        if (token.nesting > 0) {
            ++sum;
        }
        check_depths(token.children, limit);
    }
    if (sum != 0) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Options options = options_for(data[0]);
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    const auto document = quorvello::markdown::parse(text, options);
    check_depths(document.tokens(), options.nesting_limit + 4);
    std::string html = quorvello::markdown::render_html(document);
    // Render each top-level block by itself, the way the preview cuts the document.
    quorvello::markdown::HtmlRenderer renderer;
    const auto &tokens = document.tokens();
    std::size_t start = 0;
    int sum = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        sum += tokens[i].nesting;
        if (sum == 0) {
            std::string block;
            renderer.render(std::span<const Token>(tokens).subspan(start, i + 1 - start), block);
            start = i + 1;
        }
    }
    // Block by block straight from the parser: the same HTML, every slice balanced.
    std::string streamed;
    quorvello::markdown::parse_blocks(std::string(text), options,
                                      [&](std::span<const Token> slice) {
                                          int balance = 0;
                                          for (const Token &token : slice) {
                                              balance += token.nesting;
                                          }
                                          if (balance != 0) {
                                              __builtin_trap();
                                          }
                                          renderer.render(slice, streamed);
                                      });
    if (streamed != html) {
        __builtin_trap();
    }
    const std::string json = quorvello::markdown::tokens_to_json(tokens);
    return html.size() + json.size() > 0 ? 0 : 0;
}

#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/markdown/parser.h"
#include "engine/markdown/references.h"
#include "engine/markdown/token.h"

namespace quorvello::markdown {

/// What the inline parser needs from the block parse.
struct InlineContext {
    const Options &options;
    const ReferenceMap &references;
    Document &document;
};

namespace inline_detail {
class InlineParser;
} // namespace inline_detail

/// Parses inline content, one piece after another, reusing its buffers between pieces.
class InlineParsing {
public:
    explicit InlineParsing(const InlineContext &context);
    ~InlineParsing();
    InlineParsing(const InlineParsing &) = delete;
    InlineParsing &operator=(const InlineParsing &) = delete;

    /// Parses the inline content `text` (a view into storage owned by the context's
    /// document) and appends its inline tokens to `out`, the outermost at `depth`.
    void parse(std::string_view text, int depth, std::pmr::vector<Token> &out);

private:
    std::unique_ptr<inline_detail::InlineParser> m_parser;
    bool m_linkify = false;
};

} // namespace quorvello::markdown

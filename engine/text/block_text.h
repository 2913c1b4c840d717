#pragma once

#include "engine/markdown/token.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvello::text {

/// The block layout of Markdown flattened to plain text, shared by every plain-text writer: a
/// newline after each paragraph, heading and table row, a tab after each table cell, code blocks
/// as written (with their final newline), and each list item starting with two spaces for every
/// enclosing list beyond the first, then "N. " (ordered, counting from the list's start) or
/// "• ". Thematic breaks and quote markers add nothing. Inline tokens are the caller's to write.
class BlockTextWriter {
public:
    /// Appends to `out`, which must outlive the writer.
    explicit BlockTextWriter(std::string &out) : m_out(out) {}

    /// Appends what `token` adds to the layout; an `Inline` token adds nothing here.
    void write(const markdown::Token &token);

private:
    struct OpenList {
        bool ordered = false;
        std::int64_t next = 1;
    };

    void item_marker();

    std::string &m_out;
    std::vector<OpenList> m_lists;
};

} // namespace quorvello::text

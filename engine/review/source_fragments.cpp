/*
 * Cuts Markdown source into comparable fragments for the content comparison. collect_fragments
 * makes the source valid UTF-8, parses it with math on, tracks the current source line and whether
 * it is inside a heading or a table, and feeds code blocks and inline text to Collector. Collector
 * cuts each piece into chunks of kFragmentCodePoints, normalises them and keeps them. Math, images
 * and chunks holding a character the PDF font cannot show are counted as skipped. Collection stops
 * once a fragment is refused at the cap, which sets cut_short.
 */
#include "engine/review/source_fragments.h"

#include "engine/export/pdf_text.h"
#include "engine/markdown/parser.h"
#include "engine/review/normalized_text.h"

#include <glib.h>

#include <memory>

namespace quorvello::review {
namespace {

using markdown::Token;
using markdown::TokenKind;

std::string valid_utf8(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE) {
        return std::string(text);
    }
    gchar *valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

class Collector {
public:
    explicit Collector(std::size_t max_fragments) : m_max(max_fragments) {}

    // True only after a fragment was refused at the cap, not as soon as the cap is reached.
    [[nodiscard]] bool full() const { return m_result.cut_short; }

    void skip() { ++m_result.skipped; }

    /// Cuts `piece` every 120 code points and keeps each cut that can be compared.
    void add(std::string_view piece, int line, FragmentKind kind) {
        std::size_t start = 0;
        while (start < piece.size() && !full()) {
            std::size_t end = start;
            // Advances up to kFragmentCodePoints code points: a piece of 250 code points gives
            // chunks of 120, 120 and 10.
            for (std::size_t count = 0; end < piece.size() && count < kFragmentCodePoints;
                 ++count) {
                end = static_cast<std::size_t>(g_utf8_next_char(piece.data() + end) - piece.data());
            }
            // Keeps end from running past the piece.
            end = std::min(end, piece.size());
            keep(piece.substr(start, end - start), line, kind);
            start = end;
        }
    }

    [[nodiscard]] SourceFragments take() { return std::move(m_result); }

private:
    void keep(std::string_view cut, int line, FragmentKind kind) {
        std::string normal = normalized_text(cut);
        // A chunk that is empty after normalisation is dropped without counting as skipped.
        if (normal.empty()) {
            return;
        }
        for (const char *at = cut.data(); at < cut.data() + cut.size(); at = g_utf8_next_char(at)) {
            const auto code = static_cast<char32_t>(g_utf8_get_char(at));
            // One uncovered, non-ignored character skips the whole chunk.
            if (!is_ignored_in_comparison(code) && !exports::pdf_font_covers(code)) {
                ++m_result.skipped;
                return;
            }
        }
        // The cap is tested after the other filters, so blank or uncovered chunks never set
        // cut_short.
        if (m_result.fragments.size() >= m_max) {
            m_result.cut_short = true;
            return;
        }
        // Keeps both the raw cut and its normalised form.
        m_result.fragments.push_back({line, kind, std::string(cut), std::move(normal)});
    }

    std::size_t m_max;
    SourceFragments m_result;
};

void walk_inline(const Token &inline_token, int line, FragmentKind kind, Collector &collector) {
    for (const Token &child : inline_token.children) {
        // Stops at the cap, even partway through one inline token.
        if (collector.full()) {
            return;
        }
        switch (child.kind) {
        case TokenKind::Text:
        case TokenKind::CodeInline:
            collector.add(child.content, line, kind);
            break;
        case TokenKind::MathInline:
        case TokenKind::Image:
            collector.skip();
            break;
        // Other child kinds add nothing.
        default:
            break;
        }
    }
}

} // namespace

std::string_view fragment_kind_name(FragmentKind kind) {
    switch (kind) {
    case FragmentKind::Heading:
        return "heading";
    case FragmentKind::Table:
        return "table";
    case FragmentKind::Code:
        return "code";
    case FragmentKind::Text:
        break;
    }
    return "text";
}

SourceFragments collect_fragments(std::string_view source, std::size_t max_fragments) {
    // Line numbers count lines of the validated text.
    const std::string text = valid_utf8(source);
    const markdown::Document document =
        markdown::parse(text, markdown::Options::exporter_with_math());
    Collector collector(max_fragments);
    int line = 1;
    int headings = 0;
    int tables = 0;
    for (const Token &token : document.tokens()) {
        if (collector.full()) {
            break;
        }
        // Tokens carry 0-based line ranges; a token without one keeps the previous line, so inline
        // tokens take their block's line.
        if (token.lines) {
            line = static_cast<int>(token.lines->begin) + 1;
        }
        switch (token.kind) {
        case TokenKind::HeadingOpen:
            ++headings;
            break;
        case TokenKind::HeadingClose:
            // Clamped at zero, so an unmatched close cannot drive the count negative.
            headings = std::max(0, headings - 1);
            break;
        case TokenKind::TableOpen:
            ++tables;
            break;
        case TokenKind::TableClose:
            tables = std::max(0, tables - 1);
            break;
        case TokenKind::Fence:
        case TokenKind::CodeBlock:
            collector.add(token.content, line, FragmentKind::Code);
            break;
        case TokenKind::MathBlock:
            collector.skip();
            break;
        case TokenKind::Inline:
            walk_inline(token, line,
                        headings > 0 ? FragmentKind::Heading
                        : tables > 0 ? FragmentKind::Table
                                     : FragmentKind::Text,
                        collector);
            break;
        default:
            break;
        }
    }
    return collector.take();
}

} // namespace quorvello::review

/*
 * Flattens Markdown to plain text. It parses with the exporters' options, then passes each
 * top-level token once through a TextWriter. Inline tokens are flattened with fixed inline rules,
 * and every other token goes to a BlockTextWriter. Both write into the same output string, so the
 * order of text follows the token order. Cancellation is checked before parsing, after parsing and
 * once every 1,024 tokens.
 */
#include "engine/export/text_export.h"

#include "engine/jobs/result.h"
#include "engine/markdown/parser.h"
#include "engine/text/block_text.h"
#include "engine/text/inline_text.h"

#include <span>

namespace quorvello::exports {

namespace {

using markdown::Token;
using markdown::TokenKind;

// Both members refer to the caller's string, which must outlive the writer; inline and block
// output interleave in that single buffer.
class TextWriter {
public:
    explicit TextWriter(std::string &out) : m_out(out), m_blocks(out) {}

    void block(const Token &token) {
        if (token.kind == TokenKind::Inline) {
            inline_content(token.children);
        } else {
            m_blocks.write(token);
        }
    }

private:
    // Text, code and image labels as written, breaks as newlines, and " (address)" after a
    // link whose address is not empty.
    void inline_content(std::span<const Token> children) {
        // Links put " (address)" after the label, and images give their label source as written,
        // so "![a *b*](p)" yields "a *b*". The rules are built once and shared by every call.
        static constexpr text::InlineTextRules kRules{
            text::LinkTargets::AfterLabel, text::InlineHtml::Drop, text::ImageText::LabelSource};
        text::append_inline_text(children, m_out, kRules);
    }

    std::string &m_out;
    text::BlockTextWriter m_blocks;
};

// With 1,024 the loop checks cancellation at token counts 1,024, 2,048 and so on. A document with
// fewer tokens is checked only before and after parsing.
constexpr std::size_t kTokensPerStep = 1024;

} // namespace

std::expected<ExportResult, jobs::Error> write_text(std::string_view text,
                                                    const WriterContext &context) {
    TRY(context.job.check());
    const markdown::Document document = markdown::parse(text, markdown::Options::exporter());
    TRY(context.job.check());
    std::string out;
    // The source size is only a capacity estimate; the flattened text may turn out shorter or
    // longer.
    out.reserve(text.size());
    TextWriter writer(out);
    std::size_t count = 0;
    for (const Token &token : document.tokens()) {
        // Pre-increment makes the first check fall on the 1,024th token, not the first.
        if (++count % kTokensPerStep == 0) {
            TRY(context.job.check());
        }
        writer.block(token);
    }
    ExportResult result;
    // The text goes out as raw UTF-8 bytes with no byte-order mark. The warnings and page count
    // keep their defaults.
    result.bytes.assign(out.begin(), out.end());
    return result;
}

} // namespace quorvello::exports

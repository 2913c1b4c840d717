/*
 * Splits a Markdown document's length into text bytes and embedded-figure bytes and enforces the
 * document, text and figure limits. Small texts without "data:image/" return at once. Otherwise
 * count_figures parses the text and hands each paragraph's opening and inline tokens to a
 * FigureCounter. The counter recognises single-image figures on one source line, validates each
 * through check_embedded_image, and adds its source length, pixel count and number, failing when a
 * total passes its limit. The summed source length is then subtracted from the total to give the
 * text bytes, which must stay within the text limit.
 */
#include "engine/render/budget.h"

#include "engine/jobs/result.h"
#include "engine/markdown/parser.h"
#include "engine/render/embedded_image.h"

#include <cstring>
#include <optional>
#include <vector>

namespace quorvello::render {
namespace {

using markdown::Token;
using markdown::TokenKind;

constexpr std::string_view kDataImage = "data:image/";

// A match anywhere, even in a code block, only sends the text down the parsing path; it never
// fails a document by itself.
bool contains_data_image(std::string_view text) {
    // glibc's memmem skips ahead by the pattern; much faster than a first-letter scan.
    return ::memmem(text.data(), text.size(), kDataImage.data(), kDataImage.size()) != nullptr;
}

/// Byte offsets where each line of `source` starts, so figure lines are found in O(1).
std::vector<std::size_t> line_starts(std::string_view source) {
    // The first line starts at 0, and each '\n' starts another: "a\nb" gives {0, 2}.
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\n') {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

class FigureCounter {
public:
    explicit FigureCounter(std::string_view source)
        : m_source(source), m_starts(line_starts(source)) {}

    /// Examines one paragraph (its opening token and the inline token after it).
    std::expected<void, Error> paragraph(const Token &open, const Token &content) {
        const auto source = figure_source(open, content);
        if (!source) {
            return {};
        }
        // A broken figure fails the whole check through TRY, while a source that is not a PNG or
        // JPEG data URL is no figure and is skipped.
        const auto checked = TRY(check_embedded_image(*source));
        if (!checked.has_value()) {
            return {};
        }
        // Counts the characters of the data URL, not the decoded image bytes.
        m_image_bytes += source->size();
        // The product is formed in 64 bits, so large sides cannot wrap.
        m_pixels += std::uint64_t{checked->width} * checked->height;
        ++m_count;
        // Totals are checked after adding, so the figure that crosses a limit fails: the 101st
        // figure, for instance.
        if (m_image_bytes > kMaxFigureBytes || m_pixels > kMaxFigurePixels ||
            m_count > kMaxFigures) {
            return std::unexpected(Error{"Embedded figures exceed the document image budget."});
        }
        return {};
    }

    std::uint64_t image_bytes() const { return m_image_bytes; }

private:
    /// The image source when the paragraph has the shape of a figure.
    std::optional<std::string_view> figure_source(const Token &open, const Token &content) const {
        // A figure's paragraph spans exactly one source line and holds exactly one inline child,
        // the image.
        if (!open.lines || open.lines->end != open.lines->begin + 1 ||
            content.kind != TokenKind::Inline || content.children.size() != 1 ||
            content.children.front().kind != TokenKind::Image) {
            return std::nullopt;
        }
        const auto src = content.children.front().attribute("src");
        if (!src || src->empty()) {
            return std::nullopt;
        }
        const std::string_view line = line_at(open.lines->begin);
        // Only an inline image written `](source` is a figure; reference images are text.
        std::size_t at = line.find("](");
        while (at != std::string_view::npos) {
            // Every "](" on the line is tried, so brackets earlier in the alt text do not hide the
            // real one.
            if (line.substr(at + 2).starts_with(*src)) {
                return src;
            }
            at = line.find("](", at + 1);
        }
        return std::nullopt;
    }

    // Out-of-range lines read as empty; the end excludes the '\n', and the last line runs to the
    // end of the text.
    std::string_view line_at(std::uint32_t index) const {
        if (index >= m_starts.size()) {
            return {};
        }
        const std::size_t start = m_starts[index];
        const std::size_t end =
            index + 1 < m_starts.size() ? m_starts[index + 1] - 1 : m_source.size();
        return m_source.substr(start, end - start);
    }

    std::string_view m_source;
    std::vector<std::size_t> m_starts;
    std::uint64_t m_image_bytes = 0;
    std::uint64_t m_pixels = 0;
    std::uint64_t m_count = 0;
};

std::expected<std::uint64_t, Error> count_figures(std::string_view text) {
    const markdown::Document document = markdown::parse(text, markdown::Options::budget());
    const auto &tokens = document.tokens();
    FigureCounter counter(text);
    // Stopping one short guarantees the inline token after a paragraph opening exists.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::ParagraphOpen) {
            continue;
        }
        TRY(counter.paragraph(tokens[i], tokens[i + 1]));
    }
    // Only the byte total leaves the counter; pixel and count limits were already enforced inside
    // it.
    return counter.image_bytes();
}

} // namespace

std::expected<BudgetResult, Error> check_document_budget(std::string_view text) {
    const std::uint64_t bytes = text.size();
    if (bytes > kMaxDocumentBytes) {
        // The 8 MiB ceiling is checked before any scan or parse.
        return std::unexpected(Error{"Documents support up to 8 MiB including embedded figures."});
    }
    // Fast path: all bytes count as text and none as figures.
    if (bytes <= kMaxTextBytes && !contains_data_image(text)) {
        return BudgetResult{bytes, bytes, 0};
    }
    const auto image_bytes = TRY(count_figures(text));
    // Example: a 3 MiB document with 2.5 MiB of figure sources leaves 0.5 MiB of text and passes;
    // with 1.5 MiB of figures it would fail.
    const std::uint64_t text_bytes = bytes - image_bytes;
    if (text_bytes > kMaxTextBytes) {
        return std::unexpected(
            Error{"Conversion supports up to 1 MiB of text plus 6 MiB of embedded figures."});
    }
    return BudgetResult{bytes, text_bytes, image_bytes};
}

} // namespace quorvello::render

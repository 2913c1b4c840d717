#include "engine/export/preflight.h"

#include "engine/markdown/parser.h"

#include <cctype>
#include <span>

namespace quorvello::exports {

namespace {

struct SourceFacts {
    bool image = false;
    bool unavailable_image = false;
    bool table = false;
    bool web_link = false;
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

void scan_inline(std::span<const markdown::Token> children, SourceFacts &facts) {
    for (const markdown::Token &token : children) {
        if (token.kind == markdown::TokenKind::Image) {
            facts.image = true;
            const std::string_view source = token.attribute("src").value_or("");
            if (!source.starts_with("data:image/")) {
                facts.unavailable_image = true;
            }
        } else if (token.kind == markdown::TokenKind::LinkOpen) {
            const std::string_view href = token.attribute("href").value_or("");
            if (starts_with_ignoring_case(href, "http:") ||
                starts_with_ignoring_case(href, "https:") ||
                starts_with_ignoring_case(href, "mailto:")) {
                facts.web_link = true;
            }
        }
    }
}

SourceFacts scan(std::string_view text) {
    SourceFacts facts;
    const markdown::Document document = markdown::parse(text, markdown::Options::exporter());
    for (const markdown::Token &token : document.tokens()) {
        if (token.kind == markdown::TokenKind::TableOpen) {
            facts.table = true;
        } else if (token.kind == markdown::TokenKind::Inline) {
            scan_inline(token.children, facts);
        }
    }
    return facts;
}

// A `$…$` span with something between the dollars, on one line.
bool has_single_line_dollar_span(std::string_view text) {
    std::size_t line_start = 0;
    while (line_start <= text.size()) {
        std::size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) {
            line_end = text.size();
        }
        const std::string_view line = text.substr(line_start, line_end - line_start);
        const std::size_t open = line.find('$');
        if (open != std::string_view::npos) {
            const std::size_t close = line.find('$', open + 1);
            if (close != std::string_view::npos && close > open + 1) {
                return true;
            }
        }
        line_start = line_end + 1;
    }
    return false;
}

bool has_display_math_line(std::string_view text) {
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        std::size_t i = line_start;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        if (text.substr(i).starts_with("$$")) {
            return true;
        }
        const std::size_t next = text.find('\n', line_start);
        if (next == std::string_view::npos) {
            break;
        }
        line_start = next + 1;
    }
    return false;
}

bool has_pdf_math(std::string_view text) {
    const std::size_t open = text.find("$$");
    if (open != std::string_view::npos && text.find("$$", open + 2) != std::string_view::npos) {
        return true;
    }
    const std::size_t paren = text.find("\\(");
    if (paren != std::string_view::npos && text.find("\\)", paren + 2) != std::string_view::npos) {
        return true;
    }
    return has_single_line_dollar_span(text);
}

} // namespace

std::vector<std::string> preflight_notes(std::string_view text, std::string_view format) {
    std::vector<std::string> notes;
    if (format == "md") {
        return notes;
    }
    const SourceFacts facts = scan(text);
    const bool renders_math =
        format == "html" || format == "pdf" || format == "docx" || format == "images";
    if (!renders_math && (has_single_line_dollar_span(text) || has_display_math_line(text))) {
        notes.emplace_back("Math notation is kept as source text in this format. Use HTML, PDF "
                           "or DOCX for rendered equations.");
    }
    if (facts.image && (format == "txt" || format == "xlsx" || format == "pptx")) {
        notes.emplace_back("Images are represented by captions in this format.");
    }
    if (format == "docx" && facts.unavailable_image) {
        notes.emplace_back("Unavailable images are represented by captions. Insert them in "
                           "Writer to embed them.");
    }
    if (format == "pptx" && facts.table) {
        notes.emplace_back("Tables become text on slides.");
    }
    if (format == "xlsx") {
        notes.emplace_back("Tables become worksheets; other text is kept in Document notes. "
                           "Layout and formatting are simplified.");
    }
    if (format == "txt") {
        notes.emplace_back("Plain text keeps content and link URLs; formatting is removed.");
    }
    if (format == "pdf" && facts.table) {
        notes.emplace_back("PDF uses paginated layout. Wide tables split into column groups and "
                           "repeat the first column.");
    }
    if (format == "pdf" && has_pdf_math(text)) {
        notes.emplace_back("Equations render as separate PDF blocks when inline placement cannot "
                           "be preserved.");
    }
    if (format == "pdf" && facts.web_link) {
        notes.emplace_back("Preview the PDF and verify its clickable links before sharing.");
        notes.emplace_back("Clickable external links are included in the PDF. Verify a sample "
                           "link before sharing.");
    }
    return notes;
}

} // namespace quorvello::exports

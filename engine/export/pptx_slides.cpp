/*
 * Turns Markdown into slides in two steps. slide_sections walks the parsed token stream once with
 * a SectionWalk, which starts a new section at each level-1 or level-2 heading and collects the
 * other text below it. deck_slides then cuts each section body into fixed-length pieces, one slide
 * per piece, and numbers the slides in order from 1 up to the deck limit.
 */
#include "engine/export/pptx_slides.h"

#include "engine/export/office_xml_text.h"
#include "engine/markdown/parser.h"
#include "engine/text/inline_text.h"
#include "engine/text/utf16.h"

#include <span>

namespace quorvello::exports {
namespace {

using markdown::Token;
using markdown::TokenKind;

// A slide's paragraph names each link's target after its label.
constexpr text::InlineTextRules kParagraphText{.links = text::LinkTargets::AfterLabel,
                                               .images = text::ImageText::LabelSource};

// `title` starts as the placeholder "Document"; `heading_level` is nonzero only between a
// heading's open and close tokens.
struct SectionWalk {
    std::string title = "Document";
    std::vector<std::string> paragraphs;
    std::vector<SlideSection> sections;
    int heading_level = 0;

    void close_section() {
        // Keeps a section that has text or a real heading; the placeholder is kept only when
        // nothing else was added. With this rule, "# A\ntext" yields one section, A, and no empty
        // leading "Document".
        if (!paragraphs.empty() || title != "Document" || sections.empty()) {
            std::string body;
            for (const auto &paragraph : paragraphs) {
                if (!body.empty()) {
                    body += "\n\n";
                }
                body += paragraph;
            }
            sections.push_back({title, std::move(body)});
        }
        paragraphs.clear();
    }

    void visit(const Token &token) {
        switch (token.kind) {
        case TokenKind::HeadingOpen:
            // Headings of level 3 and deeper do not split; their inline text falls through to the
            // paragraph list below.
            heading_level = static_cast<int>(token.number);
            // Two consecutive headings still split, so "# A\n# B" gives A with an empty body, then
            // B.
            if (heading_level <= 2 && (!paragraphs.empty() || title != "Document")) {
                close_section();
            }
            break;
        case TokenKind::HeadingClose:
            heading_level = 0;
            break;
        case TokenKind::Inline:
            if (heading_level == 1 || heading_level == 2) {
                const auto heading = text::inline_text(token.children);
                // A level-1 or level-2 heading with no text becomes "Section".
                title = heading.empty() ? "Section" : heading;
            } else {
                paragraphs.push_back(text::inline_text(token.children, kParagraphText));
            }
            break;
        case TokenKind::Fence:
        case TokenKind::CodeBlock:
            paragraphs.emplace_back(token.content);
            break;
        default:
            break;
        }
    }
};

} // namespace

// The final close_section flushes the last section. An empty document has no sections by then, so
// it gets the placeholder "Document" with an empty body.
std::vector<SlideSection> slide_sections(std::string_view text) {
    const auto document = markdown::parse(text, markdown::Options::exporter());
    SectionWalk walk;
    for (const auto &token : document.tokens()) {
        walk.visit(token);
    }
    walk.close_section();
    return std::move(walk.sections);
}

std::expected<std::vector<Slide>, jobs::Error>
deck_slides(const std::vector<SlideSection> &sections) {
    std::vector<Slide> slides;
    for (const auto &section : sections) {
        // Lengths and cuts are in code points, so a multibyte character is never split.
        const std::size_t length = text::code_point_count(section.body);
        std::size_t first = 0;
        // The do-while gives even an empty body one slide. A 1300-code-point body gives slices
        // starting at 0, 600 and 1200, with the last two titled "T (continued)".
        do {
            // Checked before each push, so slide 200 is allowed and the 201st fails.
            if (slides.size() == kPresentationSlides) {
                return std::unexpected(
                    jobs::Error::failure(std::string(kPresentationSlidesMessage)));
            }
            std::string title = section.title;
            if (first > 0) {
                title += " (continued)";
            }
            // slides.size() + 1 is read before push_back runs, so the numbers run 1, 2, 3 and so
            // on.
            slides.push_back(
                {std::move(title),
                 std::string(code_point_slice(section.body, first, kSlideBodyCharacters)),
                 slides.size() + 1});
            first += kSlideBodyCharacters;
        } while (first < length);
    }
    return slides;
}

} // namespace quorvello::exports

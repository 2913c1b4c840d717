/*
 * Turns a parsed Markdown token stream into WordprocessingML body XML, collecting the list
 * definitions and embedded pictures that the package parts must declare. BodyWriter walks the
 * top-level tokens in order: block tokens open and close paragraphs, lists and tables, while
 * Inline tokens supply runs. Runs collect in m_runs along with a pending paragraph style and
 * numbering, and flush wraps them all into one paragraph. Bold and italic are depth counters, so
 * nested emphasis and header cells combine. Tables patch in their column grid at a recorded offset
 * when they close, so tokens must arrive in document order.
 */
#include "engine/export/docx_body.h"

#include "engine/export/docx_xml.h"
#include "engine/export/image_caption.h"
#include "engine/jobs/result.h"
#include "engine/markdown/parser.h"
#include "engine/render/embedded_image.h"
#include "engine/text/base64.h"
#include "engine/text/inline_text.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

namespace quorvello::exports {

namespace {

using markdown::Token;
using markdown::TokenKind;

// Levels are 0-based, so depths 0 through 8 are accepted: nine nested lists.
constexpr int kMaxListLevel = 8;
// Cancellation is polled once per 256 top-level tokens; inline children aren't counted.
constexpr std::size_t kTokensPerStep = 256;
// English Metric Units per pixel at 96 pixels per inch (914400 / 96).
constexpr double kEmuPerPixel = 9525.0;
// Written as one plain run, in its own paragraph, for each thematic break.
constexpr std::string_view kThematicBreak = "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2"
                                            "\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80";

enum class RunFont { Plain, InlineCode, CodeLine };
// Always writes a paragraph even when empty; IfPending writes one only if runs, a style or
// numbering are waiting.
enum class Flush { Always, IfPending };

// A list that is currently open: its 0-based nesting level and the id of its DocxList.
struct OpenList {
    int level = 0;
    int id = 0;
};

// Numbering to attach to the next flushed paragraph, taken from the innermost open list.
struct Numbering {
    int level = 0;
    int id = 0;
};

class BodyWriter {
public:
    BodyWriter(const DocxEquationFunction *equation, const jobs::JobContext *job)
        : m_equation(equation), m_job(job) {}

    std::expected<DocxBody, jobs::Error> run(std::span<const Token> tokens) {
        std::size_t count = 0;
        for (const Token &token : tokens) {
            // count is incremented first, so the first check comes at the 256th token, not the
            // first. A null job skips every check.
            if (++count % kTokensPerStep == 0 && m_job != nullptr) {
                TRY(m_job->check());
            }
            TRY(block(token));
        }
        // Writes any runs left over when the stream ends without a closing token.
        flush(Flush::IfPending);
        return std::move(m_body);
    }

private:
    std::expected<void, jobs::Error> block(const Token &token) {
        switch (token.kind) {
        case TokenKind::HeadingOpen:
            // Kept until the HeadingClose flush writes it as the paragraph style; for example,
            // number 2 gives Heading2, one of the styles docx_export defines.
            m_style = "Heading" + std::to_string(token.number);
            break;
        case TokenKind::HeadingClose:
        case TokenKind::ParagraphClose:
            flush();
            break;
        case TokenKind::MathBlock:
            // The equation joins any pending runs and is closed into a paragraph at once.
            m_runs += equation(token.content, true);
            flush();
            break;
        case TokenKind::BulletListOpen:
        case TokenKind::OrderedListOpen:
            return open_list(token);
        case TokenKind::BulletListClose:
        case TokenKind::OrderedListClose:
            // Guarded so an unmatched close does nothing instead of popping an empty stack.
            if (!m_open_lists.empty()) {
                m_open_lists.pop_back();
            }
            break;
        case TokenKind::ListItemOpen:
            // Numbering is attached lazily: the item's first Inline token takes it, so only the
            // item's first paragraph is numbered.
            m_item_pending = true;
            break;
        case TokenKind::Fence:
        case TokenKind::CodeBlock:
            code_lines(token.content);
            break;
        case TokenKind::TableOpen:
            open_table();
            break;
        case TokenKind::TableClose:
            close_table();
            break;
        case TokenKind::TrOpen:
            m_body.xml += "<w:tr>";
            m_row_cells = 0;
            break;
        case TokenKind::TrClose:
            m_body.xml += "</w:tr>";
            // Only the first row sets the column count; later rows with more or fewer cells leave
            // the grid unchanged.
            if (!m_grid_columns) {
                m_grid_columns = m_row_cells;
            }
            break;
        case TokenKind::ThOpen:
        case TokenKind::TdOpen:
            m_body.xml += "<w:tc>";
            ++m_row_cells;
            // Header cells raise the bold depth until ThClose, so text in them stays bold even
            // after its own StrongClose.
            if (token.kind == TokenKind::ThOpen) {
                ++m_bold;
            }
            break;
        case TokenKind::ThClose:
        case TokenKind::TdClose:
            flush();
            if (token.kind == TokenKind::ThClose) {
                --m_bold;
            }
            m_body.xml += "</w:tc>";
            break;
        case TokenKind::Hr:
            append_run(kThematicBreak, RunFont::Plain);
            flush();
            break;
        case TokenKind::Inline:
            return inline_content(token.children);
        default:
            break;
        }
        return {};
    }

    std::expected<void, jobs::Error> open_list(const Token &token) {
        // The new list's level is the count of lists already open: 0 at the top, 1 inside one
        // list, and so on.
        const int level = static_cast<int>(m_open_lists.size());
        if (level > kMaxListLevel) {
            return std::unexpected(jobs::Error::failure(std::string(kDocxListDepthMessage)));
        }
        DocxList list;
        // Every opened list gets a fresh 1-based id, even a sibling at the same level, so each
        // list numbers from its own start.
        list.id = static_cast<int>(m_body.lists.size()) + 1;
        list.level = level;
        list.ordered = token.kind == TokenKind::OrderedListOpen;
        // For an ordered list the token number is its first item's number; for example, a list
        // starting at 3 gets start 3.
        list.start = list.ordered ? token.number : 1;
        m_body.lists.push_back(list);
        m_open_lists.push_back({level, list.id});
        return {};
    }

    void open_table() {
        // Pending runs are written first so they don't end up inside the table.
        flush(Flush::IfPending);
        m_body.xml += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
        for (const std::string_view side :
             {"top", "left", "bottom", "right", "insideH", "insideV"}) {
            m_body.xml += "<w:";
            m_body.xml += side;
            m_body.xml += " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
        }
        m_body.xml += "</w:tblBorders></w:tblPr>";
        // Records where close_table will insert the grid, right after the table properties, since
        // the column count is only known after the first row.
        m_grid_at = m_body.xml.size();
        m_grid_columns.reset();
    }

    // The grid is written once the first row has shown how many columns the table has.
    void close_table() {
        std::string grid = "<w:tblGrid>";
        // A table with no rows gets a one-column grid.
        for (std::size_t i = 0; i < m_grid_columns.value_or(1); ++i) {
            grid += "<w:gridCol/>";
        }
        grid += "</w:tblGrid>";
        m_body.xml.insert(m_grid_at, grid);
        m_body.xml += "</w:tbl>";
    }

    void code_lines(std::string_view content) {
        flush(Flush::IfPending);
        // A final newline is dropped, so "a\nb\n" gives two paragraphs, not a third empty one.
        // Empty content still gives one empty code paragraph.
        if (content.ends_with('\n')) {
            content.remove_suffix(1);
        }
        std::size_t start = 0;
        while (true) {
            const std::size_t end = content.find('\n', start);
            // With end at npos, substr takes the rest of the text as the last line.
            append_run(content.substr(start, end == std::string_view::npos ? end : end - start),
                       RunFont::CodeLine);
            flush();
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
    }

    std::expected<void, jobs::Error> inline_content(std::span<const Token> children) {
        // The first inline content after ListItemOpen takes the innermost open list's level and
        // id.
        if (m_item_pending && !m_open_lists.empty()) {
            m_numbering = Numbering{m_open_lists.back().level, m_open_lists.back().id};
            m_item_pending = false;
        }
        for (const Token &child : children) {
            switch (child.kind) {
            case TokenKind::StrongOpen:
                ++m_bold;
                break;
            case TokenKind::StrongClose:
                --m_bold;
                break;
            case TokenKind::EmOpen:
                ++m_italic;
                break;
            case TokenKind::EmClose:
                --m_italic;
                break;
            case TokenKind::MathInline:
                m_runs += equation(child.content, false);
                break;
            case TokenKind::LinkOpen:
                // The href is kept until LinkClose, which appends it in parentheses after the link
                // text; an empty or missing href adds nothing.
                m_link = std::string(child.attribute("href").value_or(""));
                break;
            case TokenKind::LinkClose:
                if (!m_link.empty()) {
                    append_run(" (" + m_link + ")", RunFont::Plain);
                }
                m_link.clear();
                break;
            case TokenKind::Softbreak:
            case TokenKind::Hardbreak:
                // Soft and hard breaks both become a line break inside the same paragraph.
                m_runs += "<w:r>" + run_properties(RunFont::Plain) + "<w:br/></w:r>";
                break;
            case TokenKind::Image:
                if (auto added = image(child); !added) {
                    return added;
                }
                break;
            case TokenKind::CodeInline:
                append_run(child.content, RunFont::InlineCode);
                break;
            case TokenKind::Text:
                append_run(child.content, RunFont::Plain);
                break;
            default:
                break;
            }
        }
        return {};
    }

    std::expected<void, jobs::Error> image(const Token &token) {
        const std::string_view source = token.attribute("src").value_or("");
        const std::string label = text::inline_text(token.children);
        // An error from the check stops the body pass through TRY. No size means the picture isn't
        // embedded, and its caption is written as text instead.
        const auto size = TRY(render::check_embedded_image(source));
        if (!size.has_value()) {
            append_run(image_caption(label, source), RunFont::Plain);
            return {};
        }
        const std::size_t comma = source.find(',');
        // Decodes the payload after the first comma of the data URL.
        const auto bytes =
            text::decode_base64(source.substr(comma + 1), text::Base64Ending::Forgiving);
        if (!bytes) {
            // check_embedded_image decoded the same payload, so this cannot happen; keep the
            // caption rather than lose the picture silently.
            append_run("[Image: " + label + "]", RunFont::Plain);
            return {};
        }
        DocxFigure figure;
        // Figure numbers are 1-based and sequential. drawing uses them for the docPr id and the
        // r:embed id "image<n>", which docx_export reuses as relationship id and media file name.
        figure.number = static_cast<int>(m_body.figures.size()) + 1;
        // Any figure not marked as PNG is stored and declared as JPEG.
        figure.png = source.starts_with("data:image/png;");
        figure.bytes.assign(bytes->begin(), bytes->end());
        m_runs += drawing(figure.number, *size, label);
        m_body.figures.push_back(std::move(figure));
        return {};
    }

    static std::string drawing(int number, render::ImageSize size, std::string_view label) {
        // Shrinks to fit within 600 by 720 pixels but never enlarges, keeping the aspect ratio.
        // For example, 1200 by 400 gives scale min(1, 0.5, 1.8) = 0.5, so cx = 1200 × 0.5 × 9525 =
        // 5715000 and cy = 1905000.
        const double scale = std::min({1.0, 600.0 / size.width, 720.0 / size.height});
        const auto cx = std::llround(size.width * scale * kEmuPerPixel);
        const auto cy = std::llround(size.height * scale * kEmuPerPixel);
        const std::string n = std::to_string(number);
        const std::string extent =
            "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
        const std::string name = "Image " + n;
        std::string xml = "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" "
                          "distR=\"0\"><wp:extent " +
                          extent + "/><wp:docPr id=\"" + n + "\" name=\"" + name + "\" descr=\"";
        // The label comes from document text and lands inside an attribute, so it is escaped.
        append_xml_escaped(xml, label);
        xml += "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/>"
               "</wp:cNvGraphicFramePr><a:graphic><a:graphicData "
               "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
               "<pic:nvPicPr><pic:cNvPr id=\"" +
               n + "\" name=\"" + name +
               "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"image" + n +
               "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
               "<a:off x=\"0\" y=\"0\"/><a:ext " +
               extent +
               "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr>"
               "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
        return xml;
    }

    std::string equation(std::string_view tex, bool display) {
        // Uses the caller's function only when the pointer is non-null and the function is
        // callable; otherwise the TeX source is kept as a plain run.
        if (m_equation != nullptr && *m_equation) {
            return (*m_equation)(tex, display);
        }
        return tex_source_run(tex, display);
    }

    // Builds run properties from the font kind and the current bold and italic depths. With
    // nothing to set it returns an empty string, so no empty rPr is written.
    std::string run_properties(RunFont font) const {
        std::string properties;
        if (font == RunFont::InlineCode) {
            properties += "<w:rStyle w:val=\"QuorvelloInlineCode\"/>";
        }
        if (font != RunFont::Plain) {
            properties += "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/>";
        }
        if (m_bold > 0) {
            properties += "<w:b/>";
        }
        if (m_italic > 0) {
            properties += "<w:i/>";
        }
        return properties.empty() ? properties : "<w:rPr>" + properties + "</w:rPr>";
    }

    void append_run(std::string_view text, RunFont font) {
        m_runs += "<w:r>";
        m_runs += run_properties(font);
        m_runs += "<w:t xml:space=\"preserve\">";
        // Text is escaped so characters such as < and & in the Markdown can't break the XML.
        append_xml_escaped(m_runs, text);
        m_runs += "</w:t></w:r>";
    }

    // Closing a paragraph, heading, cell or code line always writes one (a cell must hold a
    // paragraph even when empty); before a table or code block only pending runs are written.
    void flush(Flush mode = Flush::Always) {
        if (mode == Flush::IfPending && m_runs.empty() && m_style.empty() && !m_numbering) {
            return;
        }
        m_body.xml += "<w:p>";
        if (!m_style.empty() || m_numbering) {
            m_body.xml += "<w:pPr>";
            if (!m_style.empty()) {
                m_body.xml += "<w:pStyle w:val=\"" + m_style + "\"/>";
            }
            if (m_numbering) {
                m_body.xml += "<w:numPr><w:ilvl w:val=\"" + std::to_string(m_numbering->level) +
                              "\"/><w:numId w:val=\"" + std::to_string(m_numbering->id) +
                              "\"/></w:numPr>";
            }
            m_body.xml += "</w:pPr>";
        }
        m_body.xml += m_runs;
        m_body.xml += "</w:p>";
        // Style and numbering are cleared too, so each applies to exactly one paragraph.
        m_runs.clear();
        m_style.clear();
        m_numbering.reset();
    }

    const DocxEquationFunction *m_equation;
    const jobs::JobContext *m_job;
    DocxBody m_body;
    std::string m_runs;
    std::string m_style;
    std::optional<Numbering> m_numbering;
    // Depths rather than flags, so nested strong or em and header cells overlap correctly; any
    // depth above 0 turns the property on.
    int m_bold = 0;
    int m_italic = 0;
    std::string m_link;
    // Stack of open lists with the innermost at the back.
    std::vector<OpenList> m_open_lists;
    bool m_item_pending = false;
    // Offset into m_body.xml where the current table's grid is inserted.
    std::size_t m_grid_at = 0;
    std::optional<std::size_t> m_grid_columns;
    std::size_t m_row_cells = 0;
};

} // namespace

// Each call uses a fresh writer, so no state carries over between documents.
std::expected<DocxBody, jobs::Error> write_docx_body(std::span<const markdown::Token> tokens,
                                                     const DocxEquationFunction *equation,
                                                     const jobs::JobContext *job) {
    BodyWriter writer(equation, job);
    return writer.run(tokens);
}

} // namespace quorvello::exports

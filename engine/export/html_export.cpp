/*
 * Writes the html format: it parses the Markdown with the export options, then renders it into one
 * page between a fixed head and closing tags. PageRenderer extends the dialect's HTML renderer,
 * taking over block equations, inline equations and images, and counts block tokens so that the
 * job is checked every 1024 of them. The renderer's hooks return nothing, so the first failure is
 * stored and the overridden hooks stop writing from then on. write_html asks outcome() after
 * rendering and drops the page if a failure was kept. Each distinct equation is typeset once per
 * placement and cached.
 */
#include "engine/export/html_export.h"

#include "engine/export/image_caption.h"
#include "engine/jobs/result.h"
#include "engine/markdown/html_renderer.h"
#include "engine/markdown/parser.h"
#include "engine/render/embedded_image.h"
#include "engine/text/xml_escape.h"

#include <map>
#include <optional>
#include <span>

namespace quorvello::exports {

namespace {

using markdown::Token;
using markdown::TokenKind;

constexpr std::string_view kPageStart =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
    "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">"
    "<title>Quorvello document</title><style>"
    "body{max-width:760px;margin:48px auto;padding:0 28px;color:#292e2a;background:#fbfaf7;"
    "font:18px/1.8 Georgia,serif}pre{white-space:pre-wrap}table{border-collapse:collapse}"
    "td,th{border:1px solid #ccc;padding:8px}img{max-width:100%}"
    "</style></head><body>";
constexpr std::string_view kPageEnd = "</body></html>";

// Only block tokens advance this counter; inline tokens do not, though typesetting an equation not
// yet cached checks the job on its own.
constexpr std::size_t kTokensPerStep = 1024;

enum class MathPlacement { InlineText, Display };

/// The dialect's HTML with the export's images and equations. Its hooks cannot fail, so the
/// first failure (a broken picture, the job's stop) is kept and ends the output there.
class PageRenderer final : public markdown::HtmlRenderer {
public:
    PageRenderer(const SvgMathFunction &svg_math, const jobs::JobContext &job)
        : m_svg_math(svg_math), m_job(job) {}

    [[nodiscard]] std::expected<void, jobs::Error> outcome() const {
        if (m_failure) {
            return std::unexpected(*m_failure);
        }
        return {};
    }

protected:
    void render_block_token(std::span<const Token> tokens, std::size_t index,
                            std::string &out) override {
        // Once a failure is kept the counter stops advancing; otherwise the 1024th, 2048th, …
        // block token triggers a job check, and a failed check drops that token as well.
        if (m_failure || !step()) {
            return;
        }
        const Token &token = tokens[index];
        if (token.kind == TokenKind::MathBlock) {
            render_math(token.content, MathPlacement::Display, out);
            return;
        }
        HtmlRenderer::render_block_token(tokens, index, out);
    }

    void render_inline_token(std::span<const Token> children, std::size_t index,
                             std::string &out) override {
        // Inline tokens never check the job here; they only stop once a failure has been kept.
        if (m_failure) {
            return;
        }
        const Token &token = children[index];
        if (token.kind == TokenKind::Image) {
            render_image(token, out);
            return;
        }
        if (token.kind == TokenKind::MathInline) {
            render_math(token.content, MathPlacement::InlineText, out);
            return;
        }
        HtmlRenderer::render_inline_token(children, index, out);
    }

private:
    /// Checks the job every so many tokens; false once it must stop.
    bool step() {
        // Because the increment comes first, the first check falls on the 1024th token; the check
        // in write_html before rendering covers the start.
        if (++m_tokens % kTokensPerStep != 0) {
            return true;
        }
        return keep_going(m_job.check());
    }

    // Keeps the error of the failing check so that outcome() can report it after rendering.
    bool keep_going(std::expected<void, jobs::Error> checked) {
        if (!checked) {
            m_failure = std::move(checked.error());
            return false;
        }
        return true;
    }

    void render_image(const Token &image, std::string &out) {
        // A missing src is treated as an empty source and goes through the same check as any
        // other.
        const std::string_view source = image.attribute("src").value_or(std::string_view{});
        // An error fails the export, a filled optional means the picture is embedded, and an empty
        // one means it is shown as a caption.
        auto checked = render::check_embedded_image(source);
        if (!checked) {
            m_failure = std::move(checked.error());
            return;
        }
        if (checked->has_value()) {
            out += "<img src=\"";
            text::append_xml_escaped(out, source);
            out += "\" alt=\"";
            text::append_xml_escaped(out, image.content);
            out += "\">";
            return;
        }
        // Example: label "Map" with source "maps/a.png" gives "[Image: Map — maps/a.png]", escaped
        // as text.
        text::append_xml_escaped(out, image_caption(image.content, source));
    }

    void render_math(std::string_view tex, MathPlacement placement, std::string &out) {
        const bool display = placement == MathPlacement::Display;
        // Null means the job check inside typeset failed; that failure is already kept, so nothing
        // is written.
        const std::optional<std::string> *svg = typeset(tex, display);
        if (svg == nullptr) {
            return;
        }
        if (svg->has_value()) {
            // Placed as the preview places equations: a display in its own block.
            if (display) {
                out += "<div class=\"math-display\">";
                out += **svg;
                out += "</div>\n";
            } else {
                out += **svg;
            }
            return;
        }
        // A refused equation falls back to its TeX between dollars, a display one in its own
        // paragraph: display x<y gives <p>$$x&lt;y$$</p>.
        out += display ? "<p>$$" : "$";
        text::append_xml_escaped(out, tex);
        out += display ? "$$</p>\n" : "$";
    }

    /// The SVG of one equation, typeset on its first occurrence; nothing inside when the
    /// function refused it; null when the job must stop.
    const std::optional<std::string> *typeset(std::string_view tex, bool display) {
        // Inline and display equations are cached apart because the same TeX is typeset
        // differently in each placement.
        auto &known = display ? m_display : m_inline;
        if (const auto found = known.find(tex); found != known.end()) {
            return &found->second;
        }
        // The job is checked only before a new typesetting call, since a cached answer costs
        // nothing.
        if (!keep_going(m_job.check())) {
            return nullptr;
        }
        std::optional<std::string> svg;
        // The function's failure sentence is dropped, and the empty optional is cached so that a
        // refused equation is never retried.
        if (auto typeset = m_svg_math(tex, display)) {
            svg = std::move(*typeset);
        }
        // std::map nodes do not move on insertion, so the returned pointer stays valid for the
        // renderer's lifetime.
        return &known.emplace(std::string(tex), std::move(svg)).first->second;
    }

    const SvgMathFunction &m_svg_math;
    const jobs::JobContext &m_job;
    std::size_t m_tokens = 0;
    std::optional<jobs::Error> m_failure;
    // std::less<> lets lookups take the string_view directly, without building a string.
    std::map<std::string, std::optional<std::string>, std::less<>> m_inline;
    std::map<std::string, std::optional<std::string>, std::less<>> m_display;
};

} // namespace

std::expected<ExportResult, jobs::Error> write_html(std::string_view text,
                                                    const WriterContext &context) {
    // The job is checked on both sides of parsing, which does not pass through the renderer's
    // counter.
    TRY(context.job.check());
    markdown::Options options = markdown::Options::html_export();
    // Math parsing is on only when an SVG function is set, so without one the dollar signs reach
    // the page as ordinary text.
    options.math = static_cast<bool>(context.svg_math);
    const markdown::Document document = markdown::parse(text, options);
    TRY(context.job.check());
    std::string page;
    // Reserves the head and tail plus the text and a quarter more for markup: 4,000 bytes of text
    // reserve 5,000 plus the fixed parts.
    page.reserve(kPageStart.size() + text.size() + text.size() / 4 + kPageEnd.size());
    page += kPageStart;
    PageRenderer renderer(context.svg_math, context.job);
    renderer.render(document.tokens(), page);
    // A kept failure discards the partly written page and fails the export with that error.
    TRY(renderer.outcome());
    page += kPageEnd;
    // The result carries no warnings and no page count.
    ExportResult result;
    result.bytes.assign(page.begin(), page.end());
    return result;
}

} // namespace quorvello::exports

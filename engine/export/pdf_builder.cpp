/*
 * Turns Markdown into a PDF document definition. build_pdf_document parses the text and first
 * gathers the ids of "Source page N" headings, so that links to them can become internal
 * destinations. It then has Builder walk the token stream block by block. Builder sends each block
 * token to a handler, and all handlers share one RunMaker, which turns inline tokens into styled
 * runs and keeps bold, strike-through and link nesting across calls. Warnings and unsupported
 * characters collect in Builder and are read after the walk. A final pass binds each source-page
 * heading to a picture that directly follows it.
 */
#include "engine/export/pdf_builder.h"

#include "engine/export/image_caption.h"
#include "engine/export/pdf_text.h"
#include "engine/jobs/result.h"
#include "engine/markdown/parser.h"
#include "engine/ocr/image_decode.h"
#include "engine/render/budget.h"
#include "engine/render/embedded_image.h"
#include "engine/render/image_header.h"
#include "engine/text/base64.h"
#include "engine/text/inline_text.h"
#include "engine/text/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <span>

namespace quorvello::exports {

namespace {

using markdown::Token;
using markdown::TokenKind;
using pdf::Block;
using pdf::Run;

constexpr std::string_view kItalicWarning = "Italic emphasis uses the upright PDF font.";
constexpr std::string_view kCaptionWarning =
    "Images are exported as captions; no image files are loaded.";
constexpr std::string_view kEquationWarning = "An unsupported equation is kept as TeX source.";
constexpr std::string_view kInlineEquationWarning =
    "Inline equations use separate lines in PDF to preserve their notation.";
constexpr std::string_view kWideTableWarning =
    "Wide tables are split into column groups, repeating the first column.";
constexpr std::string_view kImageUnreadable = "An embedded image could not be read.";
constexpr std::string_view kThematicBreak = "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2"
                                            "\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80";
constexpr std::string_view kSourcePagePrefix = "Source page ";
// Tallest a figure or drawn equation may be, in the same units as the page's content width; both
// are only ever scaled down to fit it.
constexpr double kMaxFigureHeight = 600;
// Indexed by heading level minus one after the level is clamped to 1..6, so level 3 gets size 17.
constexpr double kHeadingSizes[] = {24, 20, 17, 14, 12, 11};
// A table of up to 8 columns prints whole; wider ones, up to 32, print as groups of 7 columns,
// each preceded by the first column, so no printed table exceeds 8 columns.
constexpr std::size_t kMaxTableColumns = 32;
constexpr std::size_t kSingleTableColumns = 8;
constexpr std::size_t kGroupColumns = 7;
// Job cancellation is checked once every 64 tokens visited by Builder::blocks, counting across its
// recursive calls.
constexpr std::size_t kBlocksPerCheck = 64;

/// The digits of a "Source page N" heading, or nothing.
std::optional<std::string_view> source_page_number(std::string_view heading) {
    // The match is case-sensitive and rejects a bare prefix; leading zeros are kept, so "Source
    // page 007" yields id source-page-007, distinct from source-page-7.
    if (!heading.starts_with(kSourcePagePrefix) || heading.size() == kSourcePagePrefix.size()) {
        return std::nullopt;
    }
    const std::string_view digits = heading.substr(kSourcePagePrefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return digits;
}

bool is_web_address(std::string_view address) {
    const auto starts = [&](std::string_view scheme) {
        return address.size() >= scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), address.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    };
    return starts("http:") || starts("https:") || starts("mailto:");
}

/// The scale s of an image title "PDF figure {s}x", clamped to 0.5…4; 1.5 otherwise.
double figure_scale(std::optional<std::string_view> title) {
    constexpr double kDefault = 1.5;
    constexpr std::string_view kPrefix = "PDF figure ";
    if (!title || !title->starts_with(kPrefix) || !title->ends_with("x")) {
        return kDefault;
    }
    // The text between the prefix and the trailing "x": "PDF figure 2.5x" gives 2.5, and "PDF
    // figure 10x" parses as 10 and is clamped to 4.
    const std::string_view number =
        title->substr(kPrefix.size(), title->size() - kPrefix.size() - 1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Trailing characters, NaN, infinity, zero and negative values fall back to 1.5 instead of
    // being clamped.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value) ||
        value <= 0) {
        return kDefault;
    }
    return std::clamp(value, 0.5, 4.0);
}

/// Whether a JPEG file carries EXIF data (whose orientation the decoded pixels have applied,
/// which a PDF viewer showing the file unchanged would not).
bool has_exif(std::span<const std::uint8_t> jpeg) {
    // Skips the first two bytes, then walks segment headers: 0xFF, a marker byte and a big-endian
    // length that counts its own two bytes, so a segment at 2 with length 16 is followed by one at
    // 20.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
        if (marker == 0xE1 && at + 10 <= jpeg.size() &&
            std::equal(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(at + 8), "Exif")) {
            return true;
        }
        // Stops at marker 0xDA or at a length below 2, which could not cover its own length field,
        // so no later bytes are read as headers.
        if (marker == 0xDA || length < 2) {
            break;
        }
        at += 2 + length;
    }
    return false;
}

/// Inline tokens to runs, keeping strong, emphasis, strike-through and link state across
/// calls so that a paragraph cut at its equations keeps its styles.
class RunMaker {
public:
    // Holds references only: the source-page set, warning list and unsupported-character collector
    // must outlive the maker, and Builder passes its own members.
    RunMaker(const std::set<std::string, std::less<>> &source_pages, WarningList &warnings,
             UnsupportedCharacters &unsupported)
        : m_source_pages(source_pages), m_warnings(warnings), m_unsupported(unsupported) {}

    // Open and close tokens only change counters or the link stack and produce no run; text, code,
    // math, breaks and images append runs that wait in m_runs until take().
    void add(const Token &token) {
        switch (token.kind) {
        case TokenKind::Text:
            text_run(token.content, PdfTextKind::Prose);
            break;
        case TokenKind::CodeInline:
            text_run(token.content, PdfTextKind::Code);
            break;
        case TokenKind::MathInline:
            // Outside paragraphs an equation cannot take a line of its own: its TeX stays.
            m_warnings.add(kEquationWarning);
            text_run("$" + std::string(token.content) + "$", PdfTextKind::Prose);
            break;
        // Strong and strike-through are counters, so nested opens stay styled until the outermost
        // close; a stray close never drives a counter below zero.
        case TokenKind::StrongOpen:
            ++m_strong;
            break;
        case TokenKind::StrongClose:
            m_strong = std::max(0, m_strong - 1);
            break;
        case TokenKind::EmOpen:
            // Emphasis only warns; no run style changes, so emphasised text prints in the upright
            // font.
            m_warnings.add(kItalicWarning);
            break;
        case TokenKind::SOpen:
            ++m_strike;
            break;
        case TokenKind::SClose:
            m_strike = std::max(0, m_strike - 1);
            break;
        // The stack holds the address of every open link; a missing href is stored as empty, which
        // later gives neither link styling nor a trailing address.
        case TokenKind::LinkOpen:
            m_links.emplace_back(token.attribute("href").value_or(""));
            break;
        case TokenKind::LinkClose:
            close_link();
            break;
        // Both break kinds become a literal newline run that carries only the bold state, not
        // strike-through or link styling.
        case TokenKind::Softbreak:
        case TokenKind::Hardbreak:
            plain_run("\n");
            break;
        // Inline images always print as a muted caption from their alt text and source; only
        // Builder::paragraph tries a lone image as a figure first.
        case TokenKind::Image: {
            m_warnings.add(kCaptionWarning);
            Run run;
            run.text = clean(
                image_caption(text::inline_text({token.children.data(), token.children.size()}),
                              token.attribute("src").value_or("")));
            run.color = pdf::kMutedColor;
            m_runs.push_back(std::move(run));
            break;
        }
        default:
            break;
        }
    }

    /// The runs made since the last call.
    std::vector<Run> take() { return std::exchange(m_runs, {}); }

    /// Whether any run made since the last take() holds text.
    [[nodiscard]] bool has_text() const {
        return std::any_of(m_runs.begin(), m_runs.end(),
                           [](const Run &run) { return !run.text.empty(); });
    }

    // Every run's text goes through clean_pdf_text with the shared UnsupportedCharacters, whose
    // warning build_pdf_document reads once building ends.
    std::string clean(std::string_view text, PdfTextKind kind = PdfTextKind::Prose) {
        return clean_pdf_text(text, kind, m_unsupported);
    }

private:
    // Only "#id" addresses that name a collected source-page id become internal destinations:
    // "#source-page-3" yields "source-page-3" when that heading exists, while "#intro" gets no
    // link at all, not being a web address either.
    [[nodiscard]] std::optional<std::string> destination_of(std::string_view address) const {
        if (address.starts_with("#") && m_source_pages.contains(address.substr(1))) {
            return std::string(address.substr(1));
        }
        return std::nullopt;
    }

    // Link styling comes from the innermost open link. Code runs also get the code background and
    // size 10 but keep the bold, strike and link state.
    void text_run(std::string_view text, PdfTextKind kind) {
        Run run;
        run.text = clean(text, kind);
        run.bold = m_strong > 0;
        run.strike = m_strike > 0;
        if (!m_links.empty()) {
            const std::string &address = m_links.back();
            if (auto destination = destination_of(address)) {
                run.destination = std::move(*destination);
                run.color = pdf::kLinkColor;
            } else if (is_web_address(address)) {
                run.uri = address;
                run.color = pdf::kLinkColor;
            }
        }
        if (kind == PdfTextKind::Code) {
            run.background = pdf::kCodeBackground;
            run.size = 10;
        }
        m_runs.push_back(std::move(run));
    }

    // The text is not cleaned and takes no strike-through or link state; only break runs use this.
    void plain_run(std::string text) {
        Run run;
        run.text = std::move(text);
        run.bold = m_strong > 0;
        m_runs.push_back(std::move(run));
    }

    void close_link() {
        if (m_links.empty()) {
            return;
        }
        const std::string address = std::move(m_links.back());
        m_links.pop_back();
        if (address.empty() || destination_of(address)) {
            return;
        }
        Run run;
        run.text = clean(" (" + address + ")");
        run.color = pdf::kLinkColor;
        m_runs.push_back(std::move(run));
    }

    const std::set<std::string, std::less<>> &m_source_pages;
    WarningList &m_warnings;
    UnsupportedCharacters &m_unsupported;
    std::vector<Run> m_runs;
    std::vector<std::string> m_links;
    int m_strong = 0;
    int m_strike = 0;
};

// Adds each token's nesting from the opening token until the depth returns to zero, so nested
// blocks of the same kind are skipped whole. A token with nesting of zero or less returns its own
// index; an unbalanced stream returns the last index.
std::size_t matching_close(std::span<const Token> tokens, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        depth += tokens[i].nesting;
        if (depth <= 0) {
            return i;
        }
    }
    return tokens.size() - 1;
}

// An empty run list gets one default run, so no text block is ever empty.
Block text_block(std::vector<Run> runs, pdf::Margins margins) {
    if (runs.empty()) {
        runs.emplace_back();
    }
    return pdf::block_of(pdf::text_of(std::move(runs)), margins);
}

// Walks block tokens recursively into pdf::Block values. It owns the warnings, unsupported
// characters, source-page ids and the single RunMaker that all handlers share.
class Builder {
public:
    // m_runs is declared after m_source_pages, m_warnings and m_unsupported, so the references it
    // takes point to members already constructed; reordering the fields would break this. The
    // page, equation function and job are held by reference and must outlive the builder.
    Builder(const pdf::PageSetup &page, const VectorMathFunction &equation,
            const jobs::JobContext &job, std::set<std::string, std::less<>> source_pages)
        : m_page(page), m_equation(equation), m_job(job), m_source_pages(std::move(source_pages)),
          m_runs(m_source_pages, m_warnings, m_unsupported) {}

    // Each pass handles one token and jumps past its matching close, so child tokens are reached
    // only through handlers, which recurse for quotes and list items. inner holds the tokens
    // strictly between open and close; a token without nesting has an empty inner.
    std::expected<std::vector<Block>, jobs::Error> blocks(std::span<const Token> tokens) {
        std::vector<Block> out;
        for (std::size_t i = 0; i < tokens.size();) {
            if (++m_steps % kBlocksPerCheck == 0) {
                TRY(m_job.check());
            }
            const Token &token = tokens[i];
            const std::size_t close = token.nesting > 0 ? matching_close(tokens, i) : i;
            const std::span<const Token> inner =
                token.nesting > 0 ? tokens.subspan(i + 1, close - i - 1) : std::span<const Token>();
            switch (token.kind) {
            case TokenKind::HeadingOpen:
                heading(token.number, inline_children(inner), out);
                break;
            case TokenKind::ParagraphOpen:
                TRY(paragraph(inline_children(inner), out));
                break;
            case TokenKind::BlockquoteOpen: {
                pdf::StackBlock stack;
                stack.children = TRY(blocks(inner));
                stack.color = pdf::kMutedColor;
                out.push_back(pdf::block_of(std::move(stack), pdf::Margins{16, 5, 0, 8}));
                break;
            }
            case TokenKind::BulletListOpen:
            case TokenKind::OrderedListOpen:
                out.push_back(TRY(list(token, inner)));
                break;
            case TokenKind::Fence:
            case TokenKind::CodeBlock:
                out.push_back(code(token.content));
                break;
            case TokenKind::MathBlock:
                equation(token.content, true, out);
                break;
            case TokenKind::Hr: {
                pdf::TextBlock rule = pdf::text_of({pdf::plain_run(std::string(kThematicBreak))});
                rule.color = pdf::kRuleColor;
                out.push_back(pdf::block_of(std::move(rule), pdf::Margins{0, 6, 0, 10}));
                break;
            }
            case TokenKind::TableOpen:
                TRY(table(inner, out));
                break;
            default:
                break;
            }
            // Unrecognised container tokens fall to default and are skipped together with
            // everything inside them.
            i = close + 1;
        }
        return out;
    }

    // Read by build_pdf_document after blocks(), so they hold everything gathered during the whole
    // walk.
    WarningList &warnings() { return m_warnings; }
    UnsupportedCharacters &unsupported() { return m_unsupported; }

private:
    // Headings, paragraphs and table cells hold their inline content as the children of an Inline
    // token; the first such token is used, and an empty span is returned when there is none.
    static std::span<const Token> inline_children(std::span<const Token> inner) {
        for (const Token &token : inner) {
            if (token.kind == TokenKind::Inline) {
                return {token.children.data(), token.children.size()};
            }
        }
        return {};
    }

    // The RunMaker's counters and link stack are not reset here, so an unclosed strong or link
    // carries into the next block's runs.
    std::vector<Run> runs_of(std::span<const Token> children) {
        for (const Token &child : children) {
            m_runs.add(child);
        }
        return m_runs.take();
    }

    void heading(int level, std::span<const Token> children, std::vector<Block> &out) {
        level = std::clamp(level, 1, 6);
        std::string written;
        // Only text and inline code feed the heading's plain text, so a link inside a heading
        // gives only its label to the outline.
        for (const Token &child : children) {
            if (child.kind == TokenKind::Text || child.kind == TokenKind::CodeInline) {
                written += child.content;
            }
        }
        std::vector<Run> runs = runs_of(children);
        const bool plain_text =
            std::all_of(children.begin(), children.end(),
                        [](const Token &child) { return child.kind == TokenKind::Text; });
        // Only headings made purely of Text tokens can be source-page headings. "Source page 12"
        // becomes a small muted heading that marks destination source-page-12 and has no outline
        // entry, while "**Source page 12**" stays an ordinary heading.
        if (const auto number = plain_text ? source_page_number(written) : std::nullopt) {
            Block block = text_block(std::move(runs), {0, 14, 0, 7});
            auto &text = std::get<pdf::TextBlock>(block.content);
            text.size = 9;
            text.color = pdf::kMutedColor;
            block.heading_level = level;
            std::string id = "source-page-" + std::string(*number);
            // A repeated page number places the destination only at its first heading, so each
            // name is set once.
            if (m_placed_destinations.insert(id).second) {
                block.destination = std::move(id);
            }
            out.push_back(std::move(block));
            return;
        }
        // Ordinary headings are bold at their level's size and always carry an outline entry, even
        // an empty one; keep_source_pages_with_figures relies on that to tell them from
        // source-page headings.
        Block block = text_block(std::move(runs), {0, 14, 0, 7});
        auto &text = std::get<pdf::TextBlock>(block.content);
        text.bold = true;
        text.size = kHeadingSizes[level - 1];
        block.heading_level = level;
        block.outline = text::to_utf8_lossy(written);
        out.push_back(std::move(block));
    }

    std::expected<void, jobs::Error> paragraph(std::span<const Token> children,
                                               std::vector<Block> &out) {
        // A paragraph with inline math is cut at each equation: the text before it becomes a
        // block, the equation its own block, and the rest a final block. RunMaker keeps its
        // counters, so bold or link spans that cross an equation continue on the far side.
        const bool has_math = std::any_of(children.begin(), children.end(), [](const Token &t) {
            return t.kind == TokenKind::MathInline;
        });
        if (has_math) {
            m_warnings.add(kInlineEquationWarning);
            for (const Token &child : children) {
                if (child.kind != TokenKind::MathInline) {
                    m_runs.add(child);
                    continue;
                }
                // A piece with no text, such as nothing or only empty runs between two equations,
                // is dropped instead of leaving an empty block.
                if (m_runs.has_text()) {
                    out.push_back(text_block(m_runs.take(), {0, 0, 0, 4}));
                } else {
                    (void)m_runs.take();
                }
                equation(child.content, false, out);
            }
            if (m_runs.has_text()) {
                out.push_back(text_block(m_runs.take(), {0, 0, 0, 4}));
            } else {
                (void)m_runs.take();
            }
            return {};
        }
        // A paragraph that is exactly one image may become a figure; when image() reports no
        // embedded picture, it prints as a caption like any inline image, while image errors still
        // end the export.
        if (children.size() == 1 && children.front().kind == TokenKind::Image) {
            if (auto figure = TRY(image(children.front()))) {
                out.push_back(std::move(*figure));
                return {};
            }
        }
        out.push_back(text_block(runs_of(children), {0, 0, 0, 9}));
        return {};
    }

    /// The figure block of a standalone image, or nothing when its source is no embedded
    /// picture (it then prints as a caption).
    std::expected<std::optional<Block>, jobs::Error> image(const Token &token) {
        const std::string_view source = token.attribute("src").value_or("");
        // An error from check_embedded_image ends the whole export; an empty result only means the
        // source is not an embedded picture.
        const auto size = TRY(render::check_embedded_image(source));
        if (!size) {
            return std::nullopt;
        }
        // The Base64 text begins after the first comma of the source and is decoded with
        // Base64Ending::Forgiving.
        const auto payload =
            text::decode_base64(source.substr(source.find(',') + 1), text::Base64Ending::Forgiving);
        if (!payload) {
            return std::unexpected(jobs::Error::failure(std::string(kImageUnreadable)));
        }
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t *>(payload->data()), payload->size());
        // Both a readable header and a non-empty decoded raster are required; a failure here, like
        // a bad Base64 payload, fails the export with kImageUnreadable instead of falling back to
        // a caption.
        const auto header = render::read_image_header(bytes);
        auto raster = header ? ocr::decode_image(bytes, *header) : std::nullopt;
        if (!raster || raster->width == 0 || raster->height == 0) {
            return std::unexpected(jobs::Error::failure(std::string(kImageUnreadable)));
        }
        pdf::ImageBlock figure;
        figure.pixel_width = raster->width;
        figure.pixel_height = raster->height;
        figure.rgba = std::move(raster->rgba);
        // The original JPEG bytes are kept next to the RGBA pixels only when the file has no EXIF
        // segment; PNG and other formats keep only the pixels.
        if (header->format == render::ImageFormat::Jpeg && !has_exif(bytes)) {
            figure.jpeg.assign(bytes.begin(), bytes.end());
        }
        const double scale = figure_scale(token.attribute("title"));
        // The scale divides the pixel size, and then each side is capped separately: a 1200×900
        // picture at the default 1.5 gives 800×600, with the width further limited to the content
        // width and the height to 600.
        figure.fit_width = std::min(m_page.content_width, figure.pixel_width / scale);
        figure.fit_height = std::min(kMaxFigureHeight, figure.pixel_height / scale);
        return pdf::block_of(std::move(figure), {0, 6, 0, 12});
    }

    std::expected<Block, jobs::Error> list(const Token &open, std::span<const Token> inner) {
        pdf::ListBlock list;
        list.ordered = open.kind == TokenKind::OrderedListOpen;
        // Ordered lists start at the token's number, floored at 0. A number of 0 without a start
        // attribute counts as missing and starts at 1, while an explicit start of 0 is kept.
        // Bullet lists always record 1.
        list.start = list.ordered ? std::max<long long>(0, open.number) : 1;
        if (list.ordered && !open.attribute("start") && open.number == 0) {
            list.start = 1;
        }
        // Walks the list's direct children by jumping from each open token to its close; only list
        // items become entries, each built by a recursive blocks() call on its content.
        for (std::size_t i = 0; i < inner.size();) {
            const std::size_t close = matching_close(inner, i);
            if (inner[i].kind == TokenKind::ListItemOpen) {
                list.items.push_back(TRY(blocks(inner.subspan(i + 1, close - i - 1))));
            }
            i = close + 1;
        }
        return pdf::block_of(std::move(list), {0, 2, 0, 9});
    }

    Block code(std::string_view content) {
        // One trailing newline is dropped so the code box does not end in a blank line, and an
        // empty result is replaced by a single space so the text block is not empty.
        if (content.ends_with('\n')) {
            content.remove_suffix(1);
        }
        std::string cleaned = m_runs.clean(content, PdfTextKind::Code);
        if (cleaned.empty()) {
            cleaned = " ";
        }
        pdf::TextBlock text = pdf::text_of({pdf::plain_run(std::move(cleaned))});
        text.size = 9;
        text.background = pdf::kCodeBackground;
        return pdf::block_of(std::move(text), {0, 5, 0, 10});
    }

    void equation(std::string_view tex, bool display, std::vector<Block> &out) {
        std::optional<render::RenderedEquation> drawn;
        // An absent renderer, a failed call or a zero width or height all print the TeX between $
        // or $$ markers with a warning.
        if (m_equation) {
            if (auto result = m_equation(tex, display);
                result && result->width > 0 && result->height > 0) {
                drawn = std::move(*result);
            }
        }
        if (!drawn) {
            m_warnings.add(kEquationWarning);
            const std::string marker = display ? "$$" : "$";
            out.push_back(text_block(
                {pdf::plain_run(m_runs.clean(marker + std::string(tex) + marker))}, {0, 4, 0, 8}));
            return;
        }
        // Drawn equations shrink but never grow. The scale is the smallest of 1, content width
        // over drawn width and 600 over drawn height, so a 1000×50 equation in a 500-wide column
        // scales by 0.5 to 500×25.
        const double scale =
            std::min({1.0, m_page.content_width / drawn->width, kMaxFigureHeight / drawn->height});
        pdf::VectorBlock vector{std::move(drawn->svg), drawn->width * scale, drawn->height * scale,
                                display ? pdf::Align::Center : pdf::Align::Left};
        out.push_back(pdf::block_of(std::move(vector), display ? pdf::Margins{0, 8, 0, 12}
                                                               : pdf::Margins{0, 2, 0, 4}));
    }

    std::expected<void, jobs::Error> table(std::span<const Token> inner, std::vector<Block> &out) {
        std::vector<std::vector<pdf::TableCell>> rows;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            const Token &token = inner[i];
            // A new row starts at each TrOpen, and cells seen before the first row are ignored.
            // Each cell jumps to its close, so its inner tokens are not visited again.
            if (token.kind == TokenKind::TrOpen) {
                rows.emplace_back();
            } else if ((token.kind == TokenKind::ThOpen || token.kind == TokenKind::TdOpen) &&
                       !rows.empty()) {
                const std::size_t close = matching_close(inner, i);
                pdf::TableCell cell;
                cell.runs = runs_of(inline_children(inner.subspan(i + 1, close - i - 1)));
                if (cell.runs.empty()) {
                    cell.runs.emplace_back();
                }
                if (token.kind == TokenKind::ThOpen) {
                    cell.bold = true;
                    cell.fill = pdf::kHeaderFill;
                }
                cell.align = token.align == markdown::Alignment::Center  ? pdf::Align::Center
                             : token.align == markdown::Alignment::Right ? pdf::Align::Right
                                                                         : pdf::Align::Left;
                rows.back().push_back(std::move(cell));
                i = close;
            }
        }
        if (rows.empty()) {
            return {};
        }
        // The first row sets the column count, and the 32-column limit is checked only against it;
        // longer rows are cut and shorter ones padded with cells that each get one empty run.
        const std::size_t columns = rows.front().size();
        if (columns > kMaxTableColumns) {
            return std::unexpected(jobs::Error::failure(std::string(kTableColumnsMessage)));
        }
        for (auto &row : rows) {
            row.resize(columns);
            for (auto &cell : row) {
                if (cell.runs.empty()) {
                    cell.runs.emplace_back();
                }
            }
        }
        if (columns <= kSingleTableColumns) {
            out.push_back(pdf::block_of(pdf::TableBlock{columns, std::move(rows)}, {0, 5, 0, 12}));
            return {};
        }
        m_warnings.add(kWideTableWarning);
        // Groups begin at index 1 in steps of 7. With 20 columns, the groups cover columns 2–8,
        // 9–15 and 16–20, each preceded by column 1, giving tables of 8, 8 and 6 columns with
        // 1-based numbers in the captions.
        for (std::size_t start = 1; start < columns; start += kGroupColumns) {
            const std::size_t end = std::min(columns, start + kGroupColumns);
            pdf::TextBlock caption = pdf::text_of(
                {pdf::plain_run("Table columns " + std::to_string(start + 1) + "\xE2\x80\x93" +
                                std::to_string(end) + " of " + std::to_string(columns))});
            caption.size = 9;
            caption.color = pdf::kMutedColor;
            out.push_back(pdf::block_of(std::move(caption), pdf::Margins{0, 8, 0, 4}));
            pdf::TableBlock group{end - start + 1, {}};
            for (const auto &row : rows) {
                std::vector<pdf::TableCell> cells{row.front()};
                cells.insert(cells.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
                             row.begin() + static_cast<std::ptrdiff_t>(end));
                group.rows.push_back(std::move(cells));
            }
            out.push_back(pdf::block_of(std::move(group), pdf::Margins{0, 5, 0, 12}));
        }
        return {};
    }

    const pdf::PageSetup &m_page;
    const VectorMathFunction &m_equation;
    const jobs::JobContext &m_job;
    std::set<std::string, std::less<>> m_source_pages;
    std::set<std::string, std::less<>> m_placed_destinations;
    WarningList m_warnings;
    UnsupportedCharacters m_unsupported;
    RunMaker m_runs;
    std::size_t m_steps = 0;
};

// Runs before building, so a link that comes before its target heading still resolves. It reads
// the Inline token's raw content, so only headings whose whole source is "Source page N" are
// collected.
std::set<std::string, std::less<>> collect_source_pages(const markdown::TokenList &tokens) {
    std::set<std::string, std::less<>> ids;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind == TokenKind::HeadingOpen && tokens[i + 1].kind == TokenKind::Inline) {
            if (const auto number = source_page_number(tokens[i + 1].content)) {
                ids.insert("source-page-" + std::string(*number));
            }
        }
    }
    return ids;
}

/// A source-page heading directly followed by its picture stays on one page with it.
void keep_source_pages_with_figures(std::vector<Block> &blocks) {
    std::vector<Block> out;
    out.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Source-page headings are the only headings without an outline entry, which is how they
        // are found here. Only top-level blocks are scanned, and only a figure block directly
        // after the heading is paired with it, not a caption.
        const bool source_heading = blocks[i].heading_level > 0 && !blocks[i].outline;
        if (source_heading && i + 1 < blocks.size() &&
            std::holds_alternative<pdf::ImageBlock>(blocks[i + 1].content)) {
            pdf::StackBlock stack;
            stack.keep_together = true;
            stack.children.push_back(std::move(blocks[i]));
            stack.children.push_back(std::move(blocks[i + 1]));
            out.push_back(pdf::block_of(std::move(stack)));
            ++i;
        } else {
            out.push_back(std::move(blocks[i]));
        }
    }
    blocks = std::move(out);
}

} // namespace

std::expected<PdfBuild, jobs::Error> build_pdf_document(std::string_view text,
                                                        std::string_view paper,
                                                        const VectorMathFunction &equation,
                                                        const jobs::JobContext &job) {
    // The document budget is checked before any parsing or page setup.
    TRY(render::check_document_budget(text));
    pdf::PageSetup page;
    // The match is exact and case-sensitive: "LETTER" gets its own setup, "A4" keeps the default
    // PageSetup, and any other value, "Letter" included, fails.
    if (paper == "LETTER") {
        page = {612, 792, 48, 516};
    } else if (paper != "A4") {
        return std::unexpected(jobs::Error::failure(std::string(kPaperMessage)));
    }
    // The math extension is enabled only when a $ appears, so text without one is never parsed for
    // math tokens.
    const bool math = text.find('$') != std::string_view::npos;
    const markdown::Document parsed = markdown::parse(
        text, math ? markdown::Options::exporter_with_math() : markdown::Options::exporter());
    TRY(job.check());
    Builder builder(page, equation, job, collect_source_pages(parsed.tokens()));
    std::vector<Block> blocks =
        TRY(builder.blocks({parsed.tokens().data(), parsed.tokens().size()}));
    keep_source_pages_with_figures(blocks);
    // An empty result still gets one block holding a space, so the document is never without
    // blocks.
    if (blocks.empty()) {
        blocks.push_back(text_block({pdf::plain_run(" ")}, {}));
    }
    // The unsupported-character warning is added after the whole walk, so it comes after every
    // other warning.
    if (auto warning = builder.unsupported().warning()) {
        builder.warnings().add(*warning);
    }
    return PdfBuild{pdf::Document{page, std::move(blocks)}, builder.warnings().take()};
}

} // namespace quorvello::exports

#pragma once

#include "engine/markdown/token.h"
#include "engine/render/error.h"
#include "engine/render/outline.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::render {

/// A typeset equation as the math renderer gives it for the preview.
/// JSON: {"svg": string, "width": number, "height": number} (pixels).
struct RenderedEquation {
    std::string svg;
    double width = 0;
    double height = 0;

    bool operator==(const RenderedEquation &) const = default;
};

/// Image source as the parser reports it (the image token's `src`, normalized the way the
/// Writer's image collection sees it) → PNG or JPEG data URL.
using ImageMap = std::map<std::string, std::string, std::less<>>;
/// TeX exactly as written (display equations trimmed) → its typeset form.
using MathMap = std::map<std::string, RenderedEquation, std::less<>>;

/// One render request. JSON: {"revision", "text", "preview", "images", "math"}.
struct PreviewRequest {
    /// The Writer's revision counter; echoed back unchanged.
    std::int64_t revision = 0;
    /// The whole Markdown source (UTF-8).
    std::string text;
    /// Whether rendered blocks are wanted.
    bool preview = false;
    /// Resolved relative pictures; may be empty.
    ImageMap images;
    /// Equations typeset beforehand; may be empty. Replaced by the options' typesetter when
    /// that runs (see `PreviewOptions`); an equation missing from the map used is shown as
    /// "Formula needs review".
    MathMap math;
};

/// One independently rendered top-level block. JSON: {"line": integer, "html": string}.
struct PreviewBlock {
    /// 0-based source line where the block starts (0 when its first token has no line).
    std::size_t line = 0;
    /// The block's HTML; `data-source-line` values inside it are 1-based and relative to
    /// the block's first line, so the same source gives the same bytes wherever it sits.
    std::string html;

    bool operator==(const PreviewBlock &) const = default;
};

/// The one answer to a request.
/// JSON: {"revision": integer, "headings": [{"text", "line", "level"}], "blocks": null or
/// [{"line", "html"}], "characters": integer}.
struct PreviewResponse {
    /// The request's revision.
    std::int64_t revision = 0;
    /// The outline computed from lines: at most 200 entries, available even without blocks.
    std::vector<OutlineHeading> headings;
    /// Null when blocks were not wanted or the document budget refused the text.
    std::optional<std::vector<PreviewBlock>> blocks;
    /// Length of `text` in UTF-16 code units.
    std::size_t characters = 0;
};

/// How the caller takes part in one render. Both hooks see the one token stream the blocks are
/// rendered from (the preview dialect), before the blocks are rendered, and only when blocks
/// are wanted and the text passes the document budget check.
struct PreviewOptions {
    /// Resolves the text's relative images (the image map for `tokens`). Called at most once
    /// per render, only when the text contains "![", and its map then replaces the request's.
    /// A failure fails the render with its sentence. May be empty.
    std::function<std::expected<ImageMap, Error>(std::span<const markdown::Token> tokens)>
        resolve_images;
    /// Typesets the equations of `tokens` (the math renderer's preview products, keyed by TeX).
    /// Called at most once per render, only when the text contains a "$"; its map then
    /// replaces the request's. Nothing answered, or an exception thrown, leaves the request's
    /// map in use. May be empty.
    std::function<std::optional<MathMap>(std::span<const markdown::Token> tokens)>
        typeset_equations;
};

/// Renders one preview request: the outline, the character count and, when `preview` is set
/// and the text passes the document budget check, the top-level blocks rendered one by one in
/// the preview dialect (bare-address links, math and heading anchors on). Links carry
/// `rel="noreferrer noopener"`; images are shown only as data URLs (after the `images` map)
/// that pass the embedded image check, else as an "Image unavailable" placeholder; nothing is
/// ever fetched. Never fails and never throws on any text.
/// Re-entrant: no I/O, no globals; safe on any worker thread.
PreviewResponse render_preview(const PreviewRequest &request);

/// The same render with the caller's hooks: the text is parsed once, the budget checked once,
/// and the hooks' image and equation maps come from the tokens the blocks are rendered from.
/// Fails only with the image hook's failure. Safe on any worker thread when the hooks are.
[[nodiscard]] std::expected<PreviewResponse, Error> render_preview(const PreviewRequest &request,
                                                                   const PreviewOptions &options);

} // namespace quorvello::render

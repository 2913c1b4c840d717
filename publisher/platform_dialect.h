#pragma once

#include "engine/markdown/parser.h"

namespace quorvello::publisher {

/// The Markdown dialect of the platform versions: tables, no strikethrough, no math, no
/// bare-address links, no heading anchors, and raw HTML kept as ordinary, escaped text.
[[nodiscard]] inline markdown::Options platform_markdown_options() {
    markdown::Options options;
    options.tables = true;
    options.strikethrough = false;
    options.math = false;
    options.linkify = false;
    options.heading_anchors = false;
    options.raw_html = markdown::RawHtml::Escape;
    return options;
}

} // namespace quorvello::publisher

#pragma once

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quorvello::imports {

struct GumboOutputDeleter {
    void operator()(GumboOutput *output) const;
};
/// A parsed HTML tree; it owns every node and string it hands out.
using HtmlTree = std::unique_ptr<GumboOutput, GumboOutputDeleter>;

/// Parses `html` as the content of a body element into an inert tree: nothing runs, nothing
/// loads, no parse errors are recorded. Null when the text is certainly nested far deeper
/// than `depth_limit` (estimated from its tags before parsing, because the parser slows down
/// with the square of the depth) or when the parser gives up.
[[nodiscard]] HtmlTree parse_html_fragment(std::string_view html, std::size_t depth_limit);

/// True when the tree holds at most `max_nodes` nodes and none lies deeper than `max_depth`.
/// The fragment root counts as one node at level 0; text nodes count too.
[[nodiscard]] bool html_tree_within(const GumboNode *root, std::size_t max_nodes,
                                    std::size_t max_depth);

/// The children of an element or template node; null for text, comments and the like.
[[nodiscard]] const GumboVector *html_children(const GumboNode *node);

/// The child at `index` of a children vector.
[[nodiscard]] inline const GumboNode *html_child(const GumboVector &children, unsigned index) {
    return static_cast<const GumboNode *>(children.data[index]);
}

/// The tag of an element or template node; GUMBO_TAG_UNKNOWN for any other node.
[[nodiscard]] GumboTag html_tag(const GumboNode *node);

/// An element's attribute value, empty when it has none.
[[nodiscard]] std::string_view html_attribute(const GumboNode *node, const char *name);

/// True when the element has the attribute, even with an empty value.
[[nodiscard]] bool html_has_attribute(const GumboNode *node, const char *name);

/// The text of a node and all its descendants, exactly as written.
[[nodiscard]] std::string html_text_content(const GumboNode *node);

/// Elements whose content never reaches Markdown: scripts, styles, frames, embedded objects,
/// forms and their controls, document metadata, templates and noscript.
[[nodiscard]] bool html_dropped_tag(GumboTag tag);

} // namespace quorvello::imports

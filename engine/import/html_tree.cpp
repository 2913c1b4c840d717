/*
 * Wraps the Gumbo parser. parse_html_fragment runs a cheap tag scan that rejects text certainly
 * nested past a depth limit. It then parses the rest as body content with error recording off, and
 * hands back an HtmlTree that frees the output through GumboOutputDeleter. The other functions
 * only read that tree: they bound its size and depth, read children, tags, attributes and text,
 * and name the elements whose content is skipped.
 */
#include "engine/import/html_tree.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace quorvello::imports {

// The default options match the parse, because the parse options copy them and change only the
// fragment and error fields, so the same allocator frees the output.
void GumboOutputDeleter::operator()(GumboOutput *output) const {
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

namespace {

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// OR-ing 0x20 lowers ASCII letters and leaves digits as they are: "H1" gives "h1", and "DIV class"
// gives "div", because the read stops at the space.
std::string lower_tag(std::string_view html, std::size_t at) {
    std::string name;
    while (at < html.size() && (ascii_letter(html[at]) || (html[at] >= '0' && html[at] <= '9'))) {
        name += static_cast<char>(html[at] | 0x20);
        ++at;
    }
    return name;
}

// Void elements and the elements a later sibling closes on its own (p, li, td, a, …) do not
// add depth, so ordinary loose HTML never comes near the estimate's threshold.
bool uncounted_tag(std::string_view name) {
    static constexpr std::array<std::string_view, 44> kNames{
        "area", "base",   "br",     "col",   "embed",  "hr",       "img",      "input",    "link",
        "meta", "param",  "source", "track", "wbr",    "keygen",   "basefont", "bgsound",  "frame",
        "p",    "li",     "dt",     "dd",    "option", "optgroup", "rb",       "rt",       "rtc",
        "rp",   "tr",     "td",     "th",    "tbody",  "thead",    "tfoot",    "colgroup", "a",
        "nobr", "button", "h1",     "h2",    "h3",     "h4",       "h5",       "h6"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// The scan jumps from these start tags to the matching end tag, so a '<' inside a script or title
// is not taken for a tag.
bool raw_text_tag(std::string_view name) {
    return name == "script" || name == "style" || name == "textarea" || name == "title" ||
           name == "xmp" || name == "iframe" || name == "noembed" || name == "noframes";
}

// Returns the position of the first '<' from `from` on that begins `needle`, with letters compared
// without case, or npos when there is none.
std::size_t find_tag_ignoring_case(std::string_view html, std::string_view needle,
                                   std::size_t from) {
    for (std::size_t at = html.find('<', from); at != std::string_view::npos;
         at = html.find('<', at + 1)) {
        if (html.size() - at >= needle.size() &&
            std::equal(needle.begin(), needle.end(), html.begin() + static_cast<long>(at),
                       [](char a, char b) { return (a | 0x20) == (b | 0x20); })) {
            return at;
        }
    }
    return std::string_view::npos;
}

// Counts start tags minus end tags, skipping comments and raw-text content.
bool certainly_too_deep(std::string_view html, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        // An unterminated comment takes the rest of the input.
        if (html.substr(at, 4) == "<!--") {
            const std::size_t end = html.find("-->", at + 4);
            at = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        const std::size_t name_at = at + (closing ? 2 : 1);
        // A '<' not followed by a letter, as in "a < b" or "<!DOCTYPE", is passed over one
        // character at a time.
        if (name_at >= html.size() || !ascii_letter(html[name_at])) {
            ++at;
            continue;
        }
        const std::string name = lower_tag(html, name_at);
        const std::size_t tag_end = html.find('>', name_at);
        if (tag_end == std::string_view::npos) {
            break;
        }
        at = tag_end + 1;
        if (closing) {
            // Stray end tags never take the count below zero.
            depth -= depth > 0 ? 1 : 0;
            continue;
        }
        if (raw_text_tag(name)) {
            const std::size_t end = find_tag_ignoring_case(html, "</" + name, at);
            at = end == std::string_view::npos ? html.size() : end;
            continue;
        }
        if (html[tag_end - 1] == '/' || uncounted_tag(name)) {
            continue;
        }
        // With a limit of 512, the 513th counted start tag that is still open returns true at
        // once.
        if (++depth > limit) {
            return true;
        }
    }
    return false;
}

// Text, white space and CDATA nodes give their raw text, elements and templates give their
// children's text in order, and any other node, such as a comment, gives nothing.
void append_text(const GumboNode *node, std::string &out) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
        out += node->v.text.text;
        return;
    }
    if (const GumboVector *children = html_children(node)) {
        for (unsigned i = 0; i < children->length; ++i) {
            append_text(html_child(*children, i), out);
        }
    }
}

} // namespace

HtmlTree parse_html_fragment(std::string_view html, std::size_t depth_limit) {
    if (certainly_too_deep(html, depth_limit)) {
        return nullptr;
    }
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    // Each recorded parse error copies the open-element stack, which deep input turns into
    // gigabytes; nothing here reports them.
    options.max_errors = 0;
    return HtmlTree(gumbo_parse_with_options(&options, html.data(), html.size()));
}

// The walk uses its own stack, and each child is counted and its depth checked before it is
// pushed, so the walk stops at the first node past either limit. With max_depth 100 a child at
// level 100 passes and one at level 101 fails, and the 20,001st node fails a max_nodes of 20,000.
// Text nodes count, but only elements and templates are descended into.
bool html_tree_within(const GumboNode *root, std::size_t max_nodes, std::size_t max_depth) {
    std::size_t count = 1;
    std::vector<std::pair<const GumboNode *, std::size_t>> stack;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (const GumboVector *children = html_children(node)) {
            for (unsigned i = children->length; i > 0; --i) {
                if (++count > max_nodes || depth + 1 > max_depth) {
                    return false;
                }
                stack.emplace_back(html_child(*children, i - 1), depth + 1);
            }
        }
    }
    return true;
}

const GumboVector *html_children(const GumboNode *node) {
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
        return &node->v.element.children;
    }
    return nullptr;
}

GumboTag html_tag(const GumboNode *node) {
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
        return node->v.element.tag;
    }
    return GUMBO_TAG_UNKNOWN;
}

// The node must be an element or template, since its element data is read unchecked; a missing
// attribute and an empty value both give an empty view.
std::string_view html_attribute(const GumboNode *node, const char *name) {
    const GumboAttribute *found = gumbo_get_attribute(&node->v.element.attributes, name);
    return found != nullptr ? std::string_view(found->value) : std::string_view();
}

bool html_has_attribute(const GumboNode *node, const char *name) {
    return gumbo_get_attribute(&node->v.element.attributes, name) != nullptr;
}

std::string html_text_content(const GumboNode *node) {
    std::string text;
    append_text(node, text);
    return text;
}

bool html_dropped_tag(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_META:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
        return true;
    default:
        return false;
    }
}

} // namespace quorvello::imports

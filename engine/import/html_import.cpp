#include "engine/import/html_import.h"

#include "engine/render/embedded_image.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

namespace quorvello::imports {

namespace {

struct GumboDeleter {
    void operator()(GumboOutput *output) const {
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
};
using GumboTree = std::unique_ptr<GumboOutput, GumboDeleter>;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The HTML parser slows down with the square of the nesting depth, so a document that is
// certainly far deeper than the limit is refused before parsing. The estimate counts start
// tags minus end tags, leaving out void elements and the elements a later sibling closes on
// its own (p, li, td, a, …), so ordinary loose HTML never comes near the threshold.
constexpr std::size_t kPrescanDepthLimit = 10 * kMaxHtmlDepth;

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string lower_tag(std::string_view html, std::size_t at) {
    std::string name;
    while (at < html.size() && (ascii_letter(html[at]) || (html[at] >= '0' && html[at] <= '9'))) {
        name += static_cast<char>(html[at] | 0x20);
        ++at;
    }
    return name;
}

bool uncounted_tag(std::string_view name) {
    static constexpr std::array<std::string_view, 42> kNames{
        "area", "base",   "br",     "col",   "embed",  "hr",       "img",      "input",    "link",
        "meta", "param",  "source", "track", "wbr",    "keygen",   "basefont", "bgsound",  "frame",
        "p",    "li",     "dt",     "dd",    "option", "optgroup", "rb",       "rt",       "rtc",
        "rp",   "tr",     "td",     "th",    "tbody",  "thead",    "tfoot",    "colgroup", "a",
        "nobr", "button", "h1",     "h2",    "h3",     "h4"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end() || name == "h5" ||
           name == "h6";
}

bool raw_text_tag(std::string_view name) {
    return name == "script" || name == "style" || name == "textarea" || name == "title" ||
           name == "xmp" || name == "iframe" || name == "noembed" || name == "noframes";
}

std::size_t find_ignoring_case(std::string_view html, std::string_view needle, std::size_t from) {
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

bool certainly_too_deep(std::string_view html) {
    std::size_t depth = 0;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        if (html.substr(at, 4) == "<!--") {
            const std::size_t end = html.find("-->", at + 4);
            at = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        const std::size_t name_at = at + (closing ? 2 : 1);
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
            depth -= depth > 0 ? 1 : 0;
            continue;
        }
        if (raw_text_tag(name)) {
            const std::size_t end = find_ignoring_case(html, "</" + name, at);
            at = end == std::string_view::npos ? html.size() : end;
            continue;
        }
        if (html[tag_end - 1] == '/' || uncounted_tag(name)) {
            continue;
        }
        if (++depth > kPrescanDepthLimit) {
            return true;
        }
    }
    return false;
}

const GumboVector *children_of(const GumboNode *node) {
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
        return &node->v.element.children;
    }
    return nullptr;
}

// The fragment counts as one node at level 0; its children sit at level 1.
bool within_limits(const GumboNode *root) {
    std::size_t count = 1;
    std::vector<std::pair<const GumboNode *, std::size_t>> stack;
    const GumboVector *top = children_of(root);
    for (unsigned i = top->length; i > 0; --i) {
        stack.emplace_back(static_cast<const GumboNode *>(top->data[i - 1]), 1);
    }
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (++count > kMaxHtmlNodes || depth > kMaxHtmlDepth) {
            return false;
        }
        if (const GumboVector *children = children_of(node)) {
            for (unsigned i = children->length; i > 0; --i) {
                stack.emplace_back(static_cast<const GumboNode *>(children->data[i - 1]),
                                   depth + 1);
            }
        }
    }
    return true;
}

std::string_view attribute(const GumboNode *node, const char *name) {
    const GumboAttribute *found = gumbo_get_attribute(&node->v.element.attributes, name);
    return found != nullptr ? std::string_view(found->value) : std::string_view();
}

std::string fence_for(std::string_view content, std::size_t minimum) {
    std::size_t longest = 0;
    std::size_t current = 0;
    for (const char c : content) {
        current = c == '`' ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return std::string(std::max(longest + 1, minimum), '`');
}

void text_content(const GumboNode *node, std::string &out) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
        out += node->v.text.text;
        return;
    }
    if (const GumboVector *children = children_of(node)) {
        for (unsigned i = 0; i < children->length; ++i) {
            text_content(static_cast<const GumboNode *>(children->data[i]), out);
        }
    }
}

std::string random_token() {
    std::random_device device;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "QUORVELLO_CODE_%08x%08x%08x%08x_", device(), device(),
                  device(), device());
    return buffer;
}

class HtmlConverter {
public:
    HtmlConverter() : m_token(random_token()) {}

    std::string run(const GumboNode *root) {
        std::string joined = children(root);
        std::string reduced;
        std::size_t breaks = 0;
        for (const char c : joined) {
            breaks = c == '\n' ? breaks + 1 : 0;
            if (breaks <= 2) {
                reduced += c;
            }
        }
        return restore_code(trim(reduced));
    }

private:
    std::string m_token;
    std::vector<std::string> m_code;

    std::string children(const GumboNode *node) {
        std::string out;
        if (const GumboVector *list = children_of(node)) {
            for (unsigned i = 0; i < list->length; ++i) {
                out += convert(static_cast<const GumboNode *>(list->data[i]));
            }
        }
        return out;
    }

    static std::string escape_text(std::string_view text) {
        std::string out;
        for (const char c : text) {
            if (std::string_view("\\`*_[]").find(c) != std::string_view::npos) {
                out += '\\';
            }
            out += c;
        }
        return out;
    }

    std::string convert(const GumboNode *node) {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            return escape_text(node->v.text.text);
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            return element(node);
        default:
            return {};
        }
    }

    std::string element(const GumboNode *node) {
        const GumboTag tag = node->v.element.tag;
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
            return {};
        case GUMBO_TAG_IMG:
            return image(node);
        case GUMBO_TAG_PRE:
            return preformatted(node);
        case GUMBO_TAG_CODE: {
            std::string code;
            text_content(node, code);
            const std::string fence = fence_for(code, 1);
            return fence + " " + code + " " + fence;
        }
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_B:
            return "**" + children(node) + "**";
        case GUMBO_TAG_EM:
        case GUMBO_TAG_I:
            return "*" + children(node) + "*";
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            return "\n\n" + std::string(static_cast<std::size_t>(tag - GUMBO_TAG_H1 + 1), '#') +
                   " " + children(node) + "\n\n";
        case GUMBO_TAG_BR:
            return "\n";
        case GUMBO_TAG_A:
            return link(node);
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
            return list(node, tag == GUMBO_TAG_OL);
        case GUMBO_TAG_TABLE:
            return table(node);
        case GUMBO_TAG_BLOCKQUOTE: {
            std::string quoted = "\n\n";
            const std::string content = trim(children(node));
            std::size_t start = 0;
            while (true) {
                const std::size_t end = content.find('\n', start);
                quoted += "> " + content.substr(start, end - start);
                if (end == std::string::npos) {
                    break;
                }
                quoted += '\n';
                start = end + 1;
            }
            return quoted + "\n\n";
        }
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
            return "\n\n" + children(node) + "\n\n";
        default:
            return children(node);
        }
    }

    static std::string image(const GumboNode *node) {
        std::string alt;
        for (const char c : attribute(node, "alt")) {
            if (c != '[' && c != ']' && c != '\\') {
                alt += c;
            }
        }
        if (gumbo_get_attribute(&node->v.element.attributes, "alt") == nullptr) {
            alt = "image";
        }
        const std::string_view source = attribute(node, "src");
        const auto checked = render::check_embedded_image(source);
        if (checked && checked->has_value()) {
            return "![" + alt + "](" + std::string(source) + ")";
        }
        return "[Image: " + alt + "]";
    }

    std::string preformatted(const GumboNode *node) {
        std::string code;
        text_content(node, code);
        if (!code.ends_with('\n')) {
            code += '\n';
        }
        const std::string fence = fence_for(code, 3);
        m_code.push_back(fence + "\n" + code + fence);
        return "\n\n" + m_token + std::to_string(m_code.size() - 1) + "END\n\n";
    }

    std::string link(const GumboNode *node) {
        const std::string text = children(node);
        const std::string_view href = attribute(node, "href");
        const bool allowed = href.starts_with("http://") || href.starts_with("https://") ||
                             href.starts_with("mailto:") || href.starts_with("#") ||
                             (href.starts_with("/") && !href.starts_with("//"));
        if (!allowed) {
            return text;
        }
        std::string encoded;
        for (const char c : href) {
            char buffer[4];
            if (is_space(c) || c == '(' || c == ')') {
                std::snprintf(buffer, sizeof buffer, "%%%02X", static_cast<unsigned char>(c));
                encoded += buffer;
            } else {
                encoded += c;
            }
        }
        return "[" + text + "](" + encoded + ")";
    }

    std::string list(const GumboNode *node, bool ordered) {
        long number = 1;
        if (ordered) {
            const std::string start(attribute(node, "start"));
            char *end = nullptr;
            const long parsed = std::strtol(start.c_str(), &end, 10);
            if (!start.empty() && end != nullptr && *end == '\0') {
                number = parsed;
            }
        }
        std::string out = "\n\n";
        const GumboVector &items = node->v.element.children;
        for (unsigned i = 0; i < items.length; ++i) {
            const auto *item = static_cast<const GumboNode *>(items.data[i]);
            if (item->type != GUMBO_NODE_ELEMENT || item->v.element.tag != GUMBO_TAG_LI) {
                continue;
            }
            out += ordered ? std::to_string(number++) + ". " : "- ";
            for (const char c : trim(children(item))) {
                out += c;
                if (c == '\n') {
                    out += "  ";
                }
            }
            out += '\n';
        }
        return out + "\n";
    }

    void collect_rows(const GumboNode *node, std::vector<const GumboNode *> &rows) {
        const GumboVector *list = children_of(node);
        for (unsigned i = 0; list != nullptr && i < list->length; ++i) {
            const auto *child = static_cast<const GumboNode *>(list->data[i]);
            if (child->type != GUMBO_NODE_ELEMENT) {
                continue;
            }
            const GumboTag tag = child->v.element.tag;
            if (tag == GUMBO_TAG_TR) {
                rows.push_back(child);
            } else if (tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT) {
                collect_rows(child, rows);
            }
        }
    }

    static std::string table_cell(std::string_view text) {
        std::string out;
        for (const char c : trim(text)) {
            if (c == '\n') {
                out += "<br>";
            } else if (c == '|') {
                out += "\\|";
            } else {
                out += c;
            }
        }
        return out;
    }

    std::string table(const GumboNode *node) {
        std::vector<const GumboNode *> row_nodes;
        collect_rows(node, row_nodes);
        std::vector<std::vector<std::string>> rows;
        for (const GumboNode *row : row_nodes) {
            std::vector<std::string> cells;
            const GumboVector &list = row->v.element.children;
            for (unsigned i = 0; i < list.length; ++i) {
                const auto *cell = static_cast<const GumboNode *>(list.data[i]);
                if (cell->type == GUMBO_NODE_ELEMENT &&
                    (cell->v.element.tag == GUMBO_TAG_TD || cell->v.element.tag == GUMBO_TAG_TH)) {
                    cells.push_back(table_cell(children(cell)));
                }
            }
            rows.push_back(std::move(cells));
        }
        const bool regular = !rows.empty() && !rows.front().empty() &&
                             std::all_of(rows.begin(), rows.end(), [&](const auto &row) {
                                 return row.size() == rows.front().size();
                             });
        if (!regular) {
            return children(node);
        }
        std::string out = "\n\n";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            out += "| ";
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                out += (c == 0 ? "" : " | ") + rows[r][c];
            }
            out += " |\n";
            if (r == 0) {
                out += "|";
                for (std::size_t c = 0; c < rows[r].size(); ++c) {
                    out += " --- |";
                }
                out += "\n";
            }
        }
        return out + "\n";
    }

    // Puts each stored code block back, prefixing its lines with whatever quote prefix stood
    // before its placeholder on the same line.
    std::string restore_code(const std::string &text) const {
        std::string out;
        std::size_t position = 0;
        while (true) {
            const std::size_t found = text.find(m_token, position);
            if (found == std::string::npos) {
                out += text.substr(position);
                return out;
            }
            std::size_t digits = found + m_token.size();
            std::size_t index = 0;
            bool valid = false;
            while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
                index = index * 10 + static_cast<std::size_t>(text[digits] - '0');
                ++digits;
                valid = true;
            }
            if (!valid || text.compare(digits, 3, "END") != 0 || index >= m_code.size()) {
                out += text.substr(position, digits - position);
                position = digits;
                continue;
            }
            out += text.substr(position, found - position);
            const std::size_t line_start =
                out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1;
            const std::string prefix = out.substr(line_start);
            const std::string &block = m_code[index];
            for (std::size_t i = 0; i < block.size(); ++i) {
                out += block[i];
                if (block[i] == '\n' && i + 1 < block.size()) {
                    out += prefix;
                }
            }
            position = digits + 3;
        }
    }
};

} // namespace

std::expected<std::string, jobs::Error> html_to_markdown(std::string_view html) {
    if (certainly_too_deep(html)) {
        return std::unexpected(jobs::Error::failure(std::string(kHtmlTooComplexMessage)));
    }
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    // Each recorded parse error copies the open-element stack, which deep input turns into
    // gigabytes; the import never reports them.
    options.max_errors = 0;
    GumboTree tree(gumbo_parse_with_options(&options, html.data(), html.size()));
    if (!tree) {
        return std::unexpected(jobs::Error::failure(std::string(kHtmlTooComplexMessage)));
    }
    if (!within_limits(tree->root)) {
        return std::unexpected(jobs::Error::failure(std::string(kHtmlTooComplexMessage)));
    }
    HtmlConverter converter;
    return converter.run(tree->root);
}

} // namespace quorvello::imports

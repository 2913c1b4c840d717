/*
 * Converts an HTML fragment parsed by Gumbo into Markdown, both for import and for paste.
 * convert_html checks the input length, parses the fragment, and applies the mode's node and depth
 * limits. In paste mode it also requires at least one structural tag. HtmlConverter then recurses
 * through the tree, and each element returns its own Markdown with blocks padded by blank lines.
 * Code blocks are held back as numbered placeholders built from a random token, so the final
 * whitespace tidying cannot touch them; restore_code swaps them back last, indented to fit the
 * quote or list they sit in.
 */
#include "engine/import/html_markdown.h"

#include "engine/import/code_fence.h"
#include "engine/import/html_tree.h"
#include "engine/import/html_whitespace.h"
#include "engine/import/markdown_table.h"
#include "engine/render/embedded_image.h"
#include "engine/text/utf16.h"
#include "engine/text/white_space.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace quorvello::imports {

namespace {

// Text whose tags are estimated to nest deeper than this is refused before parsing (paste
// gives no result, import is too complex): both limits lie well below it.
constexpr std::size_t kPrescanDepth = 1'024;

// Lines lose trailing blanks (so blank-looking lines are blank) and every run of three or
// more line breaks becomes two.
std::string tidy_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t breaks = 0;
    // For "a  \n\n\n\nb" the spaces are dropped at the first break, the third and fourth breaks
    // are skipped, and the result is "a\n\nb".
    for (const char c : text) {
        if (c == '\n') {
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
                out.pop_back();
            }
            if (++breaks > 2) {
                continue;
            }
        } else {
            breaks = 0;
        }
        out += c;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
        out.pop_back();
    }
    return out;
}

// One line: every run of white space that holds a line break becomes one space.
std::string single_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (!text::is_markup_space(text[at])) {
            out += text[at++];
            continue;
        }
        // A run ends at the first byte outside this set or at the end of the text. "a \n  b" gives
        // "a b", while "a  b" keeps both spaces.
        const std::size_t end = std::min(text.find_first_not_of(" \t\n\r\f", at), text.size());
        const std::string_view run = text.substr(at, end - at);
        out += run.find('\n') == std::string_view::npos ? std::string(run) : std::string(" ");
        at = end;
    }
    return std::string(text::trim_markup_space(out));
}

std::string random_token() {
    // Four draws of eight hex digits make the token unpredictable. Text nodes cannot spell it
    // anyway, since escape_text puts a backslash before each underscore.
    std::random_device device;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "QUORVELLO_CODE_%08x%08x%08x%08x_", device(), device(),
                  device(), device());
    return buffer;
}

// The HTML rules for parsing an integer, as a list's start attribute is read; 1 otherwise.
long long list_start(std::string_view value) {
    // "  +12abc" gives 12, "-3" gives -3, and "-" or "x" gives 1. Each step clamps at INT_MAX, so
    // number * 10 stays inside long long and "99999999999" gives 2147483647.
    value = text::trim_markup_space(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty() || value.front() < '0' || value.front() > '9') {
        return 1;
    }
    long long number = 0;
    constexpr long long kCeiling = std::numeric_limits<int>::max();
    for (std::size_t at = 0; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
        number = std::min(kCeiling, number * 10 + (value[at] - '0'));
    }
    return negative ? -number : number;
}

bool has_structure(const GumboNode *root) {
    std::vector<const GumboNode *> stack{root};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        switch (html_tag(node)) {
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_B:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_I:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_A:
            return true;
        default:
            break;
        }
        const GumboVector *children = html_children(node);
        // The search stops at the first marked tag and never descends into dropped tags, so a <b>
        // found only inside a dropped element does not count.
        if (children == nullptr || html_dropped_tag(html_tag(node))) {
            continue;
        }
        for (unsigned i = 0; i < children->length; ++i) {
            stack.push_back(html_child(*children, i));
        }
    }
    return false;
}

class HtmlConverter {
public:
    HtmlConverter(HtmlMode mode, const GumboNode *root)
        : m_mode(mode), m_text(root), m_token(random_token()) {}

    std::string run(const GumboNode *root) {
        // Placeholders are still in place while tidy_breaks and the trim run, so the blank lines,
        // trailing spaces and indentation inside code survive until restore_code puts the code
        // back.
        return restore_code(std::string(text::trim_markup_space(tidy_breaks(children(root)))));
    }

private:
    HtmlMode m_mode;
    CollapsedText m_text;
    std::string m_token;
    // Finished fenced code blocks in document order; a placeholder's number is its index here.
    std::vector<std::string> m_code;

    // Recursion goes as deep as the tree, which convert_html has already held to the mode's depth
    // limit before any converter is built.
    std::string children(const GumboNode *node) {
        std::string out;
        if (const GumboVector *list = html_children(node)) {
            for (unsigned i = 0; i < list->length; ++i) {
                out += convert(html_child(*list, i));
            }
        }
        return out;
    }

    std::string convert(const GumboNode *node) {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            // Text-like nodes take their text from m_text, which was built from the root, and that
            // text is then escaped. Comments and other node kinds give nothing.
            return escape_text(m_text.of(node));
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            return element(node);
        default:
            return {};
        }
    }

    static std::string escape_text(std::string_view text) {
        std::string out;
        out.reserve(text.size() + 8);
        for (const char c : text) {
            // "a*b_c" becomes "a\*b\_c", so document text cannot open emphasis, code or links.
            if (std::string_view("\\`*_[]").find(c) != std::string_view::npos) {
                out += '\\';
            }
            out += c;
        }
        return out;
    }

    std::string element(const GumboNode *node) {
        const GumboTag tag = html_tag(node);
        if (html_dropped_tag(tag)) {
            return {};
        }
        switch (tag) {
        case GUMBO_TAG_IMG:
            return image(node);
        case GUMBO_TAG_PRE:
            return preformatted(node);
        case GUMBO_TAG_CODE:
            return inline_code(node);
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_B:
            return emphasis(children(node), "**");
        case GUMBO_TAG_EM:
        case GUMBO_TAG_I:
            return emphasis(children(node), "*");
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            // This relies on GUMBO_TAG_H1 to GUMBO_TAG_H6 being consecutive, so h3 gives "### ".
            // single_line keeps the heading on one line.
            return "\n\n" + std::string(static_cast<std::size_t>(tag - GUMBO_TAG_H1 + 1), '#') +
                   " " + single_line(children(node)) + "\n\n";
        case GUMBO_TAG_BR:
            return "\n";
        case GUMBO_TAG_A:
            return link(node);
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
            return list(node, tag == GUMBO_TAG_OL);
        case GUMBO_TAG_TABLE:
            return table(node);
        case GUMBO_TAG_BLOCKQUOTE:
            return blockquote(node);
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
            // Surplus blank lines from this padding are folded to one by tidy_breaks at the end.
            return "\n\n" + children(node) + "\n\n";
        default:
            return children(node);
        }
    }

    // Markers go around the words: edge spaces stay outside (a closing "**" after a space
    // does not close), emphasis of nothing leaves nothing ("****" would be a rule), and
    // emphasis around whole paragraphs (some editors wrap a whole copy in one <b>) leaves
    // them unmarked, since markers cannot span a blank line.
    static std::string emphasis(const std::string &content, std::string_view marker) {
        const std::size_t first = content.find_first_not_of(" \t\n");
        if (first == std::string::npos || content.find("\n\n") != std::string::npos) {
            return content;
        }
        const std::size_t last = content.find_last_not_of(" \t\n");
        // For "  hi " with "**", first is 2 and last is 3, which gives "  **hi** ".
        return content.substr(0, first) + std::string(marker) +
               content.substr(first, last - first + 1) + std::string(marker) +
               content.substr(last + 1);
    }

    std::string image(const GumboNode *node) const {
        if (m_mode == HtmlMode::Paste) {
            return {};
        }
        std::string_view alt = html_attribute(node, "alt");
        if (alt.empty()) {
            alt = "image";
        }
        std::string kept;
        for (const char c : single_line(alt)) {
            // Brackets and backslashes are dropped so the alt text cannot end the link text early.
            // "a [b]" with no usable source gives "[Image: a b]".
            if (c != '[' && c != ']' && c != '\\') {
                kept += c;
            }
        }
        const std::string_view source = html_attribute(node, "src");
        const auto checked = render::check_embedded_image(source);
        // The source is embedded only when the check succeeds and yields a value; a failed or
        // empty check leaves only the caption.
        if (checked && checked->has_value()) {
            return "![" + kept + "](" + std::string(source) + ")";
        }
        return "[Image: " + kept + "]";
    }

    std::string preformatted(const GumboNode *node) {
        std::string code = html_text_content(node);
        if (!code.ends_with('\n')) {
            code += '\n';
        }
        const std::string fence = code_fence_for(code, 3);
        m_code.push_back(fence + "\n" + code + fence);
        // The placeholder is the token, the index and "END". Blank lines set it apart as its own
        // block until restore_code replaces it with the fence, the code and the closing fence.
        return "\n\n" + m_token + std::to_string(m_code.size() - 1) + "END\n\n";
    }

    // A code span cannot hold a blank line and shows a line break as a space anyway.
    static std::string inline_code(const GumboNode *node) {
        std::string code = html_text_content(node);
        if (code.empty()) {
            return {};
        }
        std::replace(code.begin(), code.end(), '\n', ' ');
        const std::string fence = code_fence_for(code, 1);
        // Text inside the fence is literal, so it is not escaped. The padding spaces let code that
        // starts or ends with a backtick sit next to the fence, and CommonMark strips one space
        // from each side.
        return fence + " " + code + " " + fence;
    }

    std::string link(const GumboNode *node) {
        std::string text = children(node);
        const std::string_view href = html_attribute(node, "href");
        // Only web, mail, in-page and same-site paths become links. "//host" and every other
        // scheme leave only the link text.
        const bool allowed = href.starts_with("http://") || href.starts_with("https://") ||
                             href.starts_with("mailto:") || href.starts_with("#") ||
                             (href.starts_with("/") && !href.starts_with("//"));
        if (!allowed) {
            return text;
        }
        // Link text is one line: a block inside a link would otherwise split "[" from "](".
        if (text.find('\n') != std::string::npos) {
            text = single_line(text);
        }
        std::string encoded;
        for (const char c : href) {
            const auto byte = static_cast<unsigned char>(c);
            // Blanks, control bytes, DEL and parentheses are percent-encoded so the destination
            // cannot close early: "a b(c)" becomes "a%20b%28c%29". The buffer holds "%XX" and its
            // terminator.
            if (byte <= 0x20 || byte == 0x7F || c == '(' || c == ')') {
                char buffer[4];
                std::snprintf(buffer, sizeof buffer, "%%%02X", byte);
                encoded += buffer;
            } else {
                encoded += c;
            }
        }
        return "[" + text + "](" + encoded + ")";
    }

    std::string list(const GumboNode *node, bool ordered) {
        // Ordered lists count up from the start attribute, so start="3" gives "3. ", then "4. ".
        long long number = ordered ? list_start(html_attribute(node, "start")) : 1;
        std::string out = "\n\n";
        const GumboVector &items = node->v.element.children;
        for (unsigned i = 0; i < items.length; ++i) {
            const GumboNode *item = html_child(items, i);
            if (item->type != GUMBO_NODE_ELEMENT || item->v.element.tag != GUMBO_TAG_LI) {
                // Only li children become items; text or other elements directly inside the list
                // are dropped.
                continue;
            }
            out += ordered ? std::to_string(number++) + ". " : "- ";
            const std::string content = children(item);
            for (const char c : text::trim_markup_space(content)) {
                out += c;
                if (c == '\n') {
                    // Each later line of an item, nested lists included, is indented by two spaces
                    // so it stays inside the item.
                    out += "  ";
                }
            }
            out += '\n';
        }
        return out + "\n";
    }

    static void collect_rows(const GumboNode *node, std::vector<const GumboNode *> &rows) {
        const GumboVector *list = html_children(node);
        for (unsigned i = 0; list != nullptr && i < list->length; ++i) {
            const GumboNode *child = html_child(*list, i);
            const GumboTag tag = html_tag(child);
            // Rows come from the table and from its thead, tbody and tfoot sections, in document
            // order; rows of nested tables are not collected here.
            if (tag == GUMBO_TAG_TR) {
                rows.push_back(child);
            } else if (tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT) {
                collect_rows(child, rows);
            }
        }
    }

    std::string table_cell(const GumboNode *cell) {
        // A table row must stay on one line, so the cell's line breaks, already folded by
        // tidy_breaks, become <br>: "a\n\n\nb" gives "a<br><br>b".
        std::string text = tidy_breaks(text::trim_markup_space(children(cell)));
        std::string out;
        std::size_t at = 0;
        for (std::size_t br = text.find('\n'); br != std::string::npos; br = text.find('\n', at)) {
            out.append(text, at, br - at).append("<br>");
            at = br + 1;
        }
        return out.append(text, at);
    }

    std::string table(const GumboNode *node) {
        std::vector<const GumboNode *> row_nodes;
        collect_rows(node, row_nodes);
        std::vector<std::vector<std::string>> rows;
        for (const GumboNode *row : row_nodes) {
            std::vector<std::string> cells;
            const GumboVector &list = row->v.element.children;
            for (unsigned i = 0; i < list.length; ++i) {
                const GumboTag tag = html_tag(html_child(list, i));
                if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
                    cells.push_back(table_cell(html_child(list, i)));
                }
            }
            rows.push_back(std::move(cells));
        }
        // A table is written only when the first row has cells and every row has the same count,
        // with the first row as the header. Rows of 2, 2 and 3 cells, or a failed markdown_table
        // call, fall back to the cells' content in sequence.
        const bool regular = !rows.empty() && !rows.front().empty() &&
                             std::all_of(rows.begin(), rows.end(), [&](const auto &row) {
                                 return row.size() == rows.front().size();
                             });
        if (!regular) {
            return children(node);
        }
        const std::vector<std::string> header = std::move(rows.front());
        rows.erase(rows.begin());
        auto written = markdown_table(header, rows, {});
        return written ? "\n\n" + *written + "\n\n" : children(node);
    }

    std::string blockquote(const GumboNode *node) {
        const std::string content = tidy_breaks(text::trim_markup_space(children(node)));
        std::string quoted = "\n\n> ";
        for (const char c : content) {
            quoted += c;
            if (c == '\n') {
                // Every line gets "> ", blank lines included. On a blank line the trailing space
                // is later stripped by tidy_breaks, leaving ">".
                quoted += "> ";
            }
        }
        return quoted + "\n\n";
    }

    // The text before a token on its line becomes the prefix of every line of its block:
    // quote markers and spaces as they are, anything else (a list marker) as spaces, so the
    // block stays inside its quote or list item.
    static std::string block_prefix(std::string_view before) {
        std::string prefix(before);
        const std::size_t quotes = prefix.find_first_not_of("> \t");
        // For "> - ", the first byte outside quote marks and blanks is "-", so the prefix becomes
        // ">   ". That lines the block up under the item's text inside the quote.
        if (quotes != std::string::npos) {
            std::replace_if(
                prefix.begin() + static_cast<long>(quotes), prefix.end(),
                [](char c) { return c != '\t'; }, ' ');
        }
        return prefix;
    }

    std::string restore_code(const std::string &text) const {
        std::string out;
        out.reserve(text.size());
        std::size_t position = 0;
        while (true) {
            const std::size_t found = text.find(m_token, position);
            if (found == std::string::npos) {
                out.append(text, position);
                return out;
            }
            std::size_t digits = found + m_token.size();
            std::size_t index = 0;
            const std::size_t first_digit = digits;
            while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
                // Each digit clamps the index at m_code.size(), so a long digit run cannot
                // overflow, and any number that large fails the bound check below.
                index = std::min<std::size_t>(
                    index * 10 + static_cast<std::size_t>(text[digits] - '0'), m_code.size());
                ++digits;
            }
            if (digits == first_digit || text.compare(digits, 3, "END") != 0 ||
                index >= m_code.size()) {
                // Text that is not a valid placeholder is copied through its digits, and the
                // search resumes there, so it stays as written.
                out.append(text, position, digits - position);
                position = digits;
                continue;
            }
            out.append(text, position, found - position);
            // The text already written on the current line sets the prefix added after each
            // newline of the block. The block ends with its fence, so no prefix follows its last
            // line.
            const std::size_t line_start =
                out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1;
            const std::string prefix = block_prefix(std::string_view(out).substr(line_start));
            const std::string &block = m_code[index];
            for (std::size_t i = 0; i < block.size(); ++i) {
                out += block[i];
                if (block[i] == '\n') {
                    out += prefix;
                }
            }
            position = digits + 3;
        }
    }
};

} // namespace

std::expected<std::optional<std::string>, jobs::Error> convert_html(std::string_view html,
                                                                    HtmlMode mode) {
    // Empty or over-long input gives no result in both modes; the HTML import turns that into
    // empty text.
    if (html.empty() || text::utf16_length(html) > kMaxHtmlCharacters) {
        return std::nullopt;
    }
    const bool paste = mode == HtmlMode::Paste;
    const std::size_t depth = paste ? kMaxPasteHtmlDepth : kMaxHtmlDepth;
    // The tree is absent when nesting is estimated deeper than kPrescanDepth. Otherwise the mode's
    // limits apply, and paste has no node limit.
    const HtmlTree tree = parse_html_fragment(html, kPrescanDepth);
    const std::size_t nodes = paste ? std::numeric_limits<std::size_t>::max() : kMaxHtmlNodes;
    if (!tree || !html_tree_within(tree->root, nodes, depth)) {
        if (paste) {
            return std::nullopt;
        }
        return std::unexpected(jobs::Error::failure(std::string(kHtmlTooComplexMessage)));
    }
    // A paste with no heading, emphasis, pre, list, table or link gives no result.
    if (paste && !has_structure(tree->root)) {
        return std::nullopt;
    }
    HtmlConverter converter(mode, tree->root);
    return converter.run(tree->root);
}

} // namespace quorvello::imports

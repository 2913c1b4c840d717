/*
 * Collapses the white space of each text node in one walk and stores the result per node for `of`.
 * m_after_space carries across nodes, so a space that follows one already written is dropped, even
 * in another node. m_last points at the last non-empty stored text, so `boundary` can trim its
 * final space when a block starts or ends. Preformatted, code, image and dropped elements are not
 * entered.
 */
#include "engine/import/html_whitespace.h"

#include "engine/import/html_tree.h"
#include "engine/text/white_space.h"

#include <vector>

namespace quorvello::imports {

namespace {

// These are the elements whose start and end act as block boundaries; BR is among them so that
// spaces on either side of a line break are dropped.
bool block_tag(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

} // namespace

CollapsedText::CollapsedText(const GumboNode *root) {
    m_text.reserve(1024);
    visit(root);
    boundary();
}

std::string_view CollapsedText::of(const GumboNode *text_node) const {
    const auto found = m_text.find(text_node);
    return found != m_text.end() ? std::string_view(found->second)
                                 : std::string_view(text_node->v.text.text);
}

// Iterative, so no input depth can exhaust the stack: an element is pushed twice, once to
// enter it and once (marked) to leave it.
void CollapsedText::visit(const GumboNode *root) {
    std::vector<std::pair<const GumboNode *, bool>> stack{{root, false}};
    while (!stack.empty()) {
        const auto [node, leaving] = stack.back();
        stack.pop_back();
        if (leaving) {
            boundary();
            continue;
        }
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
            node->type == GUMBO_NODE_CDATA) {
            text(node);
            continue;
        }
        const GumboVector *children = html_children(node);
        const GumboTag tag = html_tag(node);
        if (children == nullptr || html_dropped_tag(tag)) {
            continue;
        }
        if (tag == GUMBO_TAG_PRE) {
            boundary();
            continue;
        }
        // Code and images end the space run without trimming: the space before them stays in the
        // earlier text and a space after them is kept, so "a <code>x</code> b" keeps both spaces.
        if (tag == GUMBO_TAG_CODE || tag == GUMBO_TAG_IMG) {
            m_after_space = false;
            m_last = nullptr;
            continue;
        }
        if (block_tag(tag)) {
            boundary();
            // Because the marked entry is pushed before the children, it pops after them and
            // places the closing boundary after the block's content.
            stack.emplace_back(node, true);
        }
        for (unsigned i = children->length; i > 0; --i) {
            stack.emplace_back(html_child(*children, i - 1), false);
        }
    }
}

// At a block start m_after_space is true, so "  Hello   world " is stored as "Hello world " and
// the next boundary trims it to "Hello world".
void CollapsedText::text(const GumboNode *node) {
    std::string collapsed;
    for (const char *c = node->v.text.text; *c != '\0'; ++c) {
        if (!text::is_markup_space(*c)) {
            collapsed += *c;
            m_after_space = false;
        } else if (!m_after_space) {
            collapsed += ' ';
            m_after_space = true;
        }
    }
    // m_last points into the map's value, which unordered_map keeps in place across rehashing; an
    // empty result is not made m_last, so a later boundary still trims the earlier text.
    std::string &stored = m_text[node] = std::move(collapsed);
    if (!stored.empty()) {
        m_last = &stored;
    }
}

void CollapsedText::boundary() {
    if (m_last != nullptr && !m_last->empty() && m_last->back() == ' ') {
        m_last->pop_back();
    }
    m_last = nullptr;
    m_after_space = true;
}

} // namespace quorvello::imports

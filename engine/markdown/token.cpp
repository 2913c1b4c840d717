/*
 * Keeps a per-thread choice of memory resource for new tokens' `children`, names each token kind,
 * maps kinds to HTML element names, and reads and writes a token's attributes. A
 * ChildrenMemoryScope installs a resource for the current thread and restores the previous one
 * when it is destroyed. `children_memory()` therefore returns the innermost active scope's
 * resource, or the default resource when no scope is active. Attribute lookups scan the `attrs`
 * vector in order. `tag()` combines the kind with a heading's `number`.
 */
#include "engine/markdown/token.h"

#include <algorithm>

#include "engine/markdown/children_memory.h"

namespace quorvello::markdown {

namespace {
// Null means no scope is active on this thread. Because the pointer is thread_local, a scope on
// one thread never changes where another thread's tokens allocate.
thread_local std::pmr::memory_resource *t_children_memory = nullptr;
} // namespace

// With no scope active, this falls back to whatever std::pmr reports as the default resource at
// the moment of the call.
std::pmr::memory_resource *children_memory() noexcept {
    return t_children_memory != nullptr ? t_children_memory : std::pmr::get_default_resource();
}

// Saving the previous resource lets scopes nest. They must end in the reverse order of their
// creation, which stack-allocated scopes do automatically.
ChildrenMemoryScope::ChildrenMemoryScope(std::pmr::memory_resource *memory) noexcept
    : m_previous(t_children_memory) {
    t_children_memory = memory;
}

ChildrenMemoryScope::~ChildrenMemoryScope() {
    t_children_memory = m_previous;
}

// Every enumerator has a case, so the trailing "unknown" is reached only by a value outside the
// enumeration, such as an integer cast to TokenKind.
std::string_view token_kind_name(TokenKind kind) noexcept {
    switch (kind) {
    case TokenKind::ParagraphOpen:
        return "paragraph_open";
    case TokenKind::ParagraphClose:
        return "paragraph_close";
    case TokenKind::HeadingOpen:
        return "heading_open";
    case TokenKind::HeadingClose:
        return "heading_close";
    case TokenKind::BlockquoteOpen:
        return "blockquote_open";
    case TokenKind::BlockquoteClose:
        return "blockquote_close";
    case TokenKind::BulletListOpen:
        return "bullet_list_open";
    case TokenKind::BulletListClose:
        return "bullet_list_close";
    case TokenKind::OrderedListOpen:
        return "ordered_list_open";
    case TokenKind::OrderedListClose:
        return "ordered_list_close";
    case TokenKind::ListItemOpen:
        return "list_item_open";
    case TokenKind::ListItemClose:
        return "list_item_close";
    case TokenKind::CodeBlock:
        return "code_block";
    case TokenKind::Fence:
        return "fence";
    case TokenKind::Hr:
        return "hr";
    case TokenKind::HtmlBlock:
        return "html_block";
    case TokenKind::TableOpen:
        return "table_open";
    case TokenKind::TableClose:
        return "table_close";
    case TokenKind::TheadOpen:
        return "thead_open";
    case TokenKind::TheadClose:
        return "thead_close";
    case TokenKind::TbodyOpen:
        return "tbody_open";
    case TokenKind::TbodyClose:
        return "tbody_close";
    case TokenKind::TrOpen:
        return "tr_open";
    case TokenKind::TrClose:
        return "tr_close";
    case TokenKind::ThOpen:
        return "th_open";
    case TokenKind::ThClose:
        return "th_close";
    case TokenKind::TdOpen:
        return "td_open";
    case TokenKind::TdClose:
        return "td_close";
    case TokenKind::MathBlock:
        return "math_block";
    case TokenKind::Inline:
        return "inline";
    case TokenKind::Text:
        return "text";
    case TokenKind::Softbreak:
        return "softbreak";
    case TokenKind::Hardbreak:
        return "hardbreak";
    case TokenKind::CodeInline:
        return "code_inline";
    case TokenKind::EmOpen:
        return "em_open";
    case TokenKind::EmClose:
        return "em_close";
    case TokenKind::StrongOpen:
        return "strong_open";
    case TokenKind::StrongClose:
        return "strong_close";
    case TokenKind::SOpen:
        return "s_open";
    case TokenKind::SClose:
        return "s_close";
    case TokenKind::LinkOpen:
        return "link_open";
    case TokenKind::LinkClose:
        return "link_close";
    case TokenKind::Image:
        return "image";
    case TokenKind::HtmlInline:
        return "html_inline";
    case TokenKind::MathInline:
        return "math_inline";
    }
    return "unknown";
}

std::string_view Token::tag() const noexcept {
    static constexpr std::string_view kHeadingTags[] = {"h1", "h2", "h3", "h4", "h5", "h6"};
    switch (kind) {
    case TokenKind::ParagraphOpen:
    case TokenKind::ParagraphClose:
        return "p";
    case TokenKind::HeadingOpen:
    case TokenKind::HeadingClose:
        // The level is clamped to 1–6 before indexing. A level of 0 gives "h1", 9 gives "h6", and
        // 3 indexes element 2, which is "h3".
        return kHeadingTags[std::clamp(number, 1, 6) - 1];
    case TokenKind::BlockquoteOpen:
    case TokenKind::BlockquoteClose:
        return "blockquote";
    case TokenKind::BulletListOpen:
    case TokenKind::BulletListClose:
        return "ul";
    case TokenKind::OrderedListOpen:
    case TokenKind::OrderedListClose:
        return "ol";
    case TokenKind::ListItemOpen:
    case TokenKind::ListItemClose:
        return "li";
    case TokenKind::CodeBlock:
    case TokenKind::Fence:
    case TokenKind::CodeInline:
        return "code";
    case TokenKind::Hr:
        return "hr";
    case TokenKind::TableOpen:
    case TokenKind::TableClose:
        return "table";
    case TokenKind::TheadOpen:
    case TokenKind::TheadClose:
        return "thead";
    case TokenKind::TbodyOpen:
    case TokenKind::TbodyClose:
        return "tbody";
    case TokenKind::TrOpen:
    case TokenKind::TrClose:
        return "tr";
    case TokenKind::ThOpen:
    case TokenKind::ThClose:
        return "th";
    case TokenKind::TdOpen:
    case TokenKind::TdClose:
        return "td";
    case TokenKind::Hardbreak:
        return "br";
    case TokenKind::EmOpen:
    case TokenKind::EmClose:
        return "em";
    case TokenKind::StrongOpen:
    case TokenKind::StrongClose:
        return "strong";
    case TokenKind::SOpen:
    case TokenKind::SClose:
        return "s";
    case TokenKind::LinkOpen:
    case TokenKind::LinkClose:
        return "a";
    case TokenKind::Image:
        return "img";
    // These kinds are not a single HTML element, so they fall through to the empty view returned
    // below.
    case TokenKind::HtmlBlock:
    case TokenKind::MathBlock:
    case TokenKind::Inline:
    case TokenKind::Text:
    case TokenKind::Softbreak:
    case TokenKind::HtmlInline:
    case TokenKind::MathInline:
        break;
    }
    return {};
}

// The search is linear, and the first attribute with that name wins. The returned view points into
// that attribute's string, so it lasts only until `attrs` changes or the token is destroyed.
std::optional<std::string_view> Token::attribute(std::string_view name) const noexcept {
    for (const Attribute &attr : attrs) {
        if (attr.name == name) {
            return std::string_view(attr.value);
        }
    }
    return std::nullopt;
}

void Token::set_attribute(std::string_view name, std::string_view value) {
    // Updating in place keeps the attribute's position: with attrs [href, title], setting href
    // again leaves href first. A new name goes to the end. Only the first entry with a matching
    // name is changed.
    auto found = std::find_if(attrs.begin(), attrs.end(),
                              [name](const Attribute &attr) { return attr.name == name; });
    if (found != attrs.end()) {
        found->value = std::string(value);
        return;
    }
    attrs.push_back(Attribute{std::string(name), std::string(value)});
}

} // namespace quorvello::markdown

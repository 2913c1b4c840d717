#include "engine/markdown/token.h"

#include <algorithm>

#include "engine/markdown/children_memory.h"

namespace quorvello::markdown {

namespace {
thread_local std::pmr::memory_resource *t_children_memory = nullptr;
} // namespace

std::pmr::memory_resource *children_memory() noexcept {
    return t_children_memory != nullptr ? t_children_memory : std::pmr::get_default_resource();
}

ChildrenMemoryScope::ChildrenMemoryScope(std::pmr::memory_resource *memory) noexcept
    : m_previous(t_children_memory) {
    t_children_memory = memory;
}

ChildrenMemoryScope::~ChildrenMemoryScope() {
    t_children_memory = m_previous;
}

std::string_view token_kind_name(TokenKind kind) noexcept {
    switch (kind) {
    case TokenKind::paragraph_open:
        return "paragraph_open";
    case TokenKind::paragraph_close:
        return "paragraph_close";
    case TokenKind::heading_open:
        return "heading_open";
    case TokenKind::heading_close:
        return "heading_close";
    case TokenKind::blockquote_open:
        return "blockquote_open";
    case TokenKind::blockquote_close:
        return "blockquote_close";
    case TokenKind::bullet_list_open:
        return "bullet_list_open";
    case TokenKind::bullet_list_close:
        return "bullet_list_close";
    case TokenKind::ordered_list_open:
        return "ordered_list_open";
    case TokenKind::ordered_list_close:
        return "ordered_list_close";
    case TokenKind::list_item_open:
        return "list_item_open";
    case TokenKind::list_item_close:
        return "list_item_close";
    case TokenKind::code_block:
        return "code_block";
    case TokenKind::fence:
        return "fence";
    case TokenKind::hr:
        return "hr";
    case TokenKind::html_block:
        return "html_block";
    case TokenKind::table_open:
        return "table_open";
    case TokenKind::table_close:
        return "table_close";
    case TokenKind::thead_open:
        return "thead_open";
    case TokenKind::thead_close:
        return "thead_close";
    case TokenKind::tbody_open:
        return "tbody_open";
    case TokenKind::tbody_close:
        return "tbody_close";
    case TokenKind::tr_open:
        return "tr_open";
    case TokenKind::tr_close:
        return "tr_close";
    case TokenKind::th_open:
        return "th_open";
    case TokenKind::th_close:
        return "th_close";
    case TokenKind::td_open:
        return "td_open";
    case TokenKind::td_close:
        return "td_close";
    case TokenKind::math_block:
        return "math_block";
    case TokenKind::inline_:
        return "inline";
    case TokenKind::text:
        return "text";
    case TokenKind::softbreak:
        return "softbreak";
    case TokenKind::hardbreak:
        return "hardbreak";
    case TokenKind::code_inline:
        return "code_inline";
    case TokenKind::em_open:
        return "em_open";
    case TokenKind::em_close:
        return "em_close";
    case TokenKind::strong_open:
        return "strong_open";
    case TokenKind::strong_close:
        return "strong_close";
    case TokenKind::s_open:
        return "s_open";
    case TokenKind::s_close:
        return "s_close";
    case TokenKind::link_open:
        return "link_open";
    case TokenKind::link_close:
        return "link_close";
    case TokenKind::image:
        return "image";
    case TokenKind::html_inline:
        return "html_inline";
    case TokenKind::math_inline:
        return "math_inline";
    }
    return "unknown";
}

std::string_view Token::tag() const noexcept {
    static constexpr std::string_view kHeadingTags[] = {"h1", "h2", "h3", "h4", "h5", "h6"};
    switch (kind) {
    case TokenKind::paragraph_open:
    case TokenKind::paragraph_close:
        return "p";
    case TokenKind::heading_open:
    case TokenKind::heading_close:
        return kHeadingTags[std::clamp(number, 1, 6) - 1];
    case TokenKind::blockquote_open:
    case TokenKind::blockquote_close:
        return "blockquote";
    case TokenKind::bullet_list_open:
    case TokenKind::bullet_list_close:
        return "ul";
    case TokenKind::ordered_list_open:
    case TokenKind::ordered_list_close:
        return "ol";
    case TokenKind::list_item_open:
    case TokenKind::list_item_close:
        return "li";
    case TokenKind::code_block:
    case TokenKind::fence:
    case TokenKind::code_inline:
        return "code";
    case TokenKind::hr:
        return "hr";
    case TokenKind::table_open:
    case TokenKind::table_close:
        return "table";
    case TokenKind::thead_open:
    case TokenKind::thead_close:
        return "thead";
    case TokenKind::tbody_open:
    case TokenKind::tbody_close:
        return "tbody";
    case TokenKind::tr_open:
    case TokenKind::tr_close:
        return "tr";
    case TokenKind::th_open:
    case TokenKind::th_close:
        return "th";
    case TokenKind::td_open:
    case TokenKind::td_close:
        return "td";
    case TokenKind::hardbreak:
        return "br";
    case TokenKind::em_open:
    case TokenKind::em_close:
        return "em";
    case TokenKind::strong_open:
    case TokenKind::strong_close:
        return "strong";
    case TokenKind::s_open:
    case TokenKind::s_close:
        return "s";
    case TokenKind::link_open:
    case TokenKind::link_close:
        return "a";
    case TokenKind::image:
        return "img";
    case TokenKind::html_block:
    case TokenKind::math_block:
    case TokenKind::inline_:
    case TokenKind::text:
    case TokenKind::softbreak:
    case TokenKind::html_inline:
    case TokenKind::math_inline:
        break;
    }
    return {};
}

std::optional<std::string_view> Token::attribute(std::string_view name) const noexcept {
    for (const Attribute &attr : attrs) {
        if (attr.name == name) {
            return std::string_view(attr.value);
        }
    }
    return std::nullopt;
}

void Token::set_attribute(std::string_view name, std::string_view value) {
    auto found = std::find_if(attrs.begin(), attrs.end(),
                              [name](const Attribute &attr) { return attr.name == name; });
    if (found != attrs.end()) {
        found->value = std::string(value);
        return;
    }
    attrs.push_back(Attribute{std::string(name), std::string(value)});
}

} // namespace quorvello::markdown

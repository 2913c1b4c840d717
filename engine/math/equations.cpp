/*
 * Gathers the distinct equations of parsed Markdown. Block tokens are scanned once: math blocks
 * are added directly, and inline tokens contribute their MathInline children. Everything goes
 * through EquationCollector, which keeps first-appearance order plus an index from TeX to
 * position.
 */
#include "engine/math/equations.h"

#include "engine/markdown/parser.h"

#include <map>

namespace quorvello::math {
namespace {

using markdown::Token;
using markdown::TokenKind;

class EquationCollector {
public:
    void add(std::string_view tex, Display display) {
        // A repeat only updates the display of its existing entry. The lookup comes before the
        // cap, so repeats still update after kMaxEquations is reached, while new TeX past the cap
        // is dropped.
        const auto found = m_index.find(tex);
        if (found != m_index.end()) {
            m_equations[found->second].display = display;
            return;
        }
        if (m_equations.size() < kMaxEquations) {
            m_index.emplace(std::string(tex), m_equations.size());
            m_equations.push_back({std::string(tex), display});
        }
    }

    void add_inline_children(const Token &inline_token) {
        for (const Token &child : inline_token.children) {
            if (child.kind == TokenKind::MathInline) {
                add(child.content, Display::InlineMath);
            }
        }
    }

    std::vector<Equation> take() { return std::move(m_equations); }

private:
    std::vector<Equation> m_equations;
    // std::less<> lets find take the string_view without building a string; the value is the
    // equation's position in m_equations.
    std::map<std::string, std::size_t, std::less<>> m_index;
};

} // namespace

std::vector<Equation> equations_in(std::string_view text) {
    // Text with no '$' returns empty without being parsed.
    if (text.find('$') == std::string_view::npos) {
        return {};
    }
    const markdown::Document document =
        markdown::parse(text, markdown::Options::exporter_with_math());
    return equations_in(document.tokens());
}

std::vector<Equation> equations_in(std::span<const Token> tokens) {
    EquationCollector collector;
    // Only the given tokens and the direct children of Inline tokens are examined.
    for (const Token &token : tokens) {
        if (token.kind == TokenKind::MathBlock) {
            collector.add(token.content, Display::Block);
        } else if (token.kind == TokenKind::Inline) {
            collector.add_inline_children(token);
        }
    }
    return collector.take();
}

} // namespace quorvello::math

/*
 * Tests equations_in, which lists the distinct equations of a text in first-seen order, each with
 * the kind of its last occurrence. The text overload and the parsed-token overload must agree
 * under the exporter's math dialect. The token overload only reports what the parser's chosen
 * dialect treats as math. At most 128 distinct equations are kept.
 */
#include "engine/math/equations.h"

#include "engine/markdown/parser.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvello::math {
namespace {

constexpr Display kInline = Display::InlineMath;
constexpr Display kBlock = Display::Block;

struct EquationsCase {
    std::string_view name;
    std::string text;
    std::vector<Equation> expected;
};

TEST(EquationsIn, CollectsDistinctEquationsInOrder) {
    // Display bodies are trimmed ("\n  c^2 \n" gives "c^2"), but inline bodies are kept exactly.
    // Dollars inside code spans and fenced code never count as math. An escaped dollar cannot open
    // an equation. A closing dollar followed by a digit does not close one.
    const EquationsCase cases[] = {
        {"no dollar", "plain text", {}},
        {"inline and display",
         "Let $a+b$ be\n\n$$\n  c^2 \n$$\n",
         {{"a+b", kInline}, {"c^2", kBlock}}},
        {"one-line display", "$$x^2$$", {{"x^2", kBlock}}},
        {"inline kept as written", "$a \\, b$ and $x $y$", {{"a \\, b", kInline}, {"y", kInline}}},
        {"repeats once", "$a$ $b$ $a$", {{"a", kInline}, {"b", kInline}}},
        {"last display wins", "$x$\n\n$$x$$\n", {{"x", kBlock}}},
        {"last inline wins", "$$x$$\n\n$x$ and $y$", {{"x", kInline}, {"y", kInline}}},
        {"money is text", "$5 and $6", {}},
        {"escaped dollar", "\\$x$ $y$", {{"y", kInline}}},
        {"digit after", "$a$1", {}},
        {"heading and table",
         "# Title $h$\n\n| a | b |\n|---|---|\n| $c$ | d |\n",
         {{"h", kInline}, {"c", kInline}}},
        {"list and quote", "- $l$\n\n> $q$\n", {{"l", kInline}, {"q", kInline}}},
        {"code is not math", "`$x$`\n\n```\n$$y$$\n```\n", {}},
    };
    for (const EquationsCase &c : cases) {
        EXPECT_EQ(equations_in(c.text), c.expected) << c.name;
    }
}

// The preview's dialect turns a bare address into a link that swallows "$x$", so only "y" is
// reported. The exporter dialect has no bare-address links, so both are reported. With the math
// extension off, nothing is reported.
TEST(EquationsIn, TheTokensOfAParsedTextGiveItsEquations) {
    struct Case {
        std::string_view name;
        std::string text;
        markdown::Options options;
        std::vector<Equation> expected;
    };
    const Case cases[] = {
        {"the exporters' dialect, as from the text",
         "Let $a$ be\n\n$$b$$\n",
         markdown::Options::exporter_with_math(),
         {{"a", kInline}, {"b", kBlock}}},
        {"the preview's dialect",
         "# $h$\n\n- $l$\n",
         markdown::Options::preview(),
         {{"h", kInline}, {"l", kInline}}},
        // A bare address takes its dollars with it in the preview: only the equations the
        // preview renders are asked for.
        {"an address in the preview",
         "See http://example.org/$x$ and $y$\n",
         markdown::Options::preview(),
         {{"y", kInline}}},
        {"the same address without bare-address links",
         "See http://example.org/$x$ and $y$\n",
         markdown::Options::exporter_with_math(),
         {{"x", kInline}, {"y", kInline}}},
        {"the math extension off", "$a$\n", markdown::Options::exporter(), {}},
    };
    for (const Case &c : cases) {
        const markdown::Document document = markdown::parse(c.text, c.options);
        EXPECT_EQ(equations_in(document.tokens()), c.expected) << c.name;
    }
    // The two overloads give the same list for the same text in the exporter's math dialect.
    EXPECT_EQ(equations_in(
                  markdown::parse("Let $a$ be\n\n$$b$$\n", markdown::Options::exporter_with_math())
                      .tokens()),
              equations_in("Let $a$ be\n\n$$b$$\n"));
}

// For example, numbered_equations(3) gives "$x_{0}$ $x_{1}$ $x_{2}$ ", a run of distinct inline
// equations.
std::string numbered_equations(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "$x_{" + std::to_string(i) + "}$ ";
    }
    return text;
}

TEST(EquationsIn, KeepsTheFirst128Distinct) {
    // With 129 distinct equations, x_{0} to x_{127} are kept and x_{128} is dropped.
    const auto equations = equations_in(numbered_equations(129));
    ASSERT_EQ(equations.size(), 128U);
    EXPECT_EQ(equations.front().tex, "x_{0}");
    EXPECT_EQ(equations.back().tex, "x_{127}");
}

TEST(EquationsIn, LaterOccurrenceBeyondTheLimitStillSetsTheKind) {
    // The display x_{0} comes after 130 inline equations, beyond the 128 limit, yet it still turns
    // the kept entry into a block.
    const auto equations = equations_in(numbered_equations(130) + "\n\n$$x_{0}$$\n");
    ASSERT_EQ(equations.size(), 128U);
    EXPECT_EQ(equations.front(), (Equation{"x_{0}", kBlock}));
}

} // namespace
} // namespace quorvello::math

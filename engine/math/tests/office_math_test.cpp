/*
 * Tests conversion to Office Math markup. equation_office typesets TeX through the shared engine's
 * MathML tree, and office_math_from_tree converts a JSON tree directly. run and office build the
 * expected XML, so each case states the element structure exactly. Failures give one of two
 * messages. "Unsupported equation." covers guard refusals, TeX errors, bad text, unparsable JSON
 * and trees nested too deeply. "This equation needs a different Office Math representation."
 * covers nodes with no mapping.
 */
#include "engine/math/office_math.h"

#include "engine/math/tests/bundle.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvello::math {
namespace {

using testing::shared_engine;

// Every text piece becomes its own run, with spaces preserved, so \, gives run(" ").
std::string run(std::string_view text) {
    return R"(<m:r><m:t xml:space="preserve">)" + std::string(text) + "</m:t></m:r>";
}

std::string office(std::string_view body) {
    return R"(<m:oMath xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math">)" +
           std::string(body) + "</m:oMath>";
}

struct OfficeCase {
    std::string_view tex;
    Display display;
    std::string expected;
};

TEST(EquationOffice, ConvertsTheMathMlTree) {
    // A sum becomes limUpp around limLow in both block and inline display. \sqrt without an index
    // hides an empty degree with degHide. \displaystyle adds nothing. Text is escaped with the
    // five XML entities.
    const OfficeCase cases[] = {
        {R"(\frac{a}{b})", Display::InlineMath,
         office("<m:f><m:num>" + run("a") + "</m:num><m:den>" + run("b") + "</m:den></m:f>")},
        {R"(\hat{x})", Display::InlineMath,
         office(R"(<m:acc><m:accPr><m:chr m:val="^"/></m:accPr><m:e>)" + run("x") +
                "</m:e></m:acc>")},
        {R"(\sum_{i=1}^{n})", Display::Block,
         office("<m:limUpp><m:e><m:limLow><m:e>" + run("\u2211") + "</m:e><m:lim>" + run("i") +
                run("=") + run("1") + "</m:lim></m:limLow></m:e><m:lim>" + run("n") +
                "</m:lim></m:limUpp>")},
        {R"(\sum_{i=1}^{n})", Display::InlineMath,
         office("<m:limUpp><m:e><m:limLow><m:e>" + run("\u2211") + "</m:e><m:lim>" + run("i") +
                run("=") + run("1") + "</m:lim></m:limLow></m:e><m:lim>" + run("n") +
                "</m:lim></m:limUpp>")},
        {R"(\begin{matrix}a&b\\c&d\end{matrix})", Display::Block,
         office("<m:m><m:mr><m:e>" + run("a") + "</m:e><m:e>" + run("b") +
                "</m:e></m:mr><m:mr><m:e>" + run("c") + "</m:e><m:e>" + run("d") +
                "</m:e></m:mr></m:m>")},
        {R"(\sqrt{x})", Display::InlineMath,
         office(R"(<m:rad><m:radPr><m:degHide m:val="1"/></m:radPr><m:deg/><m:e>)" + run("x") +
                "</m:e></m:rad>")},
        {R"(\sqrt[3]{x})", Display::InlineMath,
         office("<m:rad><m:deg>" + run("3") + "</m:deg><m:e>" + run("x") + "</m:e></m:rad>")},
        {"x_i", Display::InlineMath,
         office("<m:sSub><m:e>" + run("x") + "</m:e><m:sub>" + run("i") + "</m:sub></m:sSub>")},
        {"x^2", Display::InlineMath,
         office("<m:sSup><m:e>" + run("x") + "</m:e><m:sup>" + run("2") + "</m:sup></m:sSup>")},
        {"x_i^2", Display::InlineMath,
         office("<m:sSubSup><m:e>" + run("x") + "</m:e><m:sub>" + run("i") + "</m:sub><m:sup>" +
                run("2") + "</m:sup></m:sSubSup>")},
        {R"(\underset{k}{x})", Display::InlineMath,
         office("<m:limLow><m:e>" + run("x") + "</m:e><m:lim>" + run("k") + "</m:lim></m:limLow>")},
        {R"(\overset{k}{x})", Display::InlineMath,
         office("<m:limUpp><m:e>" + run("x") + "</m:e><m:lim>" + run("k") + "</m:lim></m:limUpp>")},
        {R"(a\,b)", Display::InlineMath, office(run("a") + run(" ") + run("b"))},
        {R"(\text{a<b & "c" 'd'})", Display::InlineMath,
         office(run("a&lt;b &amp; &quot;c&quot; &apos;d&apos;"))},
        {R"({\displaystyle x} + 12.5)", Display::InlineMath,
         office(run("x") + run("+") + run("12.5"))},
    };
    for (const OfficeCase &c : cases) {
        const auto converted = equation_office(shared_engine(), c.tex, c.display);
        ASSERT_TRUE(converted) << c.tex << ": " << converted.error().message;
        EXPECT_EQ(*converted, c.expected) << c.tex;
    }
}

TEST(EquationOffice, FailsWithItsSentences) {
    // \cancel is in neither the base nor the AMS package, so it fails as a TeX error. "\xc0\x80"
    // is not valid UTF-8.
    const std::pair<std::string, std::string_view> cases[] = {
        {R"(\boxed{x})", "This equation needs a different Office Math representation."},
        {R"(\phantom{x})", "This equation needs a different Office Math representation."},
        {R"(a + \cancel{b})", "Unsupported equation."}, // not in base or AMS: a TeX error
        {R"(\frac{a)", "Unsupported equation."},
        {R"(\href{https://example.com}{x})", "Unsupported equation."},
        {R"(\require{cancel})", "Unsupported equation."},
        {std::string(16385, 'x'), "Unsupported equation."},
        {"\xc0\x80", "Unsupported equation."},
    };
    for (const auto &[tex, message] : cases) {
        const auto converted = equation_office(shared_engine(), tex, Display::Block);
        ASSERT_FALSE(converted) << tex.substr(0, 40);
        EXPECT_EQ(converted.error().message, message) << tex.substr(0, 40);
    }
}

struct TreeCase {
    std::string_view name;
    std::string tree;
    std::string expected;
};

TEST(OfficeMathFromTree, FollowsTheTableOnHandMadeTrees) {
    // Tree nodes use "k" for the kind, "c" for children and "t" for text. A missing child gives an
    // empty slot, and a null child gives nothing, while an empty mn still gives an empty run. A
    // labelled row drops its first cell. mpadded, mstyle and mrow add no markup. An accent mover
    // becomes acc with its character escaped. munderover becomes limUpp around limLow.
    const TreeCase cases[] = {
        {"missing children are empty",
         R"j({"k":"math","c":[{"k":"mfrac","c":[{"k":"mn","c":[{"k":"text","t":"1"}]}]}]})j",
         office("<m:f><m:num>" + run("1") + "</m:num><m:den></m:den></m:f>")},
        {"null child is nothing",
         R"j({"k":"msubsup","c":[{"k":"mi","c":[{"k":"text","t":"x"}]},null,{"k":"mn","c":[]}]})j",
         office("<m:sSubSup><m:e>" + run("x") + "</m:e><m:sub></m:sub><m:sup>" + run("") +
                "</m:sup></m:sSubSup>")},
        {"labelled rows drop the label",
         R"j({"k":"mtable","c":[{"k":"mlabeledtr","c":[{"k":"mtd","c":[{"k":"mtext","c":[{"k":"text","t":"(1)"}]}]},{"k":"mtd","c":[{"k":"mi","c":[{"k":"text","t":"a"}]}]}]}]})j",
         office("<m:m><m:mr><m:e>" + run("a") + "</m:e></m:mr></m:m>")},
        {"padded and style rows",
         R"j({"k":"mpadded","c":[{"k":"mstyle","c":[{"k":"mrow","c":[{"k":"mo","c":[{"k":"text","t":"<"}]}]}]}]})j",
         office(run("&lt;"))},
        {"accent character is escaped",
         R"j({"k":"mover","a":true,"c":[{"k":"mi","c":[{"k":"text","t":"x"}]},{"k":"mo","c":[{"k":"text","t":"\""}]}]})j",
         office(R"(<m:acc><m:accPr><m:chr m:val="&quot;"/></m:accPr><m:e>)" + run("x") +
                "</m:e></m:acc>")},
        {"under and over",
         R"j({"k":"munderover","c":[{"k":"mo","c":[{"k":"text","t":"\u222b"}]},{"k":"mn","c":[{"k":"text","t":"0"}]},{"k":"mn","c":[{"k":"text","t":"1"}]}]})j",
         office("<m:limUpp><m:e><m:limLow><m:e>" + run("\u222b") + "</m:e><m:lim>" + run("0") +
                "</m:lim></m:limLow></m:e><m:lim>" + run("1") + "</m:lim></m:limUpp>")},
    };
    for (const TreeCase &c : cases) {
        const auto converted = office_math_from_tree(c.tree);
        ASSERT_TRUE(converted) << c.name << ": " << converted.error().message;
        EXPECT_EQ(*converted, c.expected) << c.name;
    }
}

// For example, nested_rows(1) gives {"k":"mrow","c":[{"k":"mi","c":[]}]}.
std::string nested_rows(int depth) {
    std::string tree;
    for (int i = 0; i < depth; ++i) {
        tree += R"({"k":"mrow","c":[)";
    }
    tree += R"({"k":"mi","c":[]})";
    for (int i = 0; i < depth; ++i) {
        tree += "]}";
    }
    return tree;
}

TEST(OfficeMathFromTree, RefusesWhatIsNotATree) {
    // Input that is not a JSON object fails as unsupported. Nodes without a mapping, such as
    // menclose, a cell outside a row, bare text or a missing kind, ask for a different
    // representation. Nesting 600 rows deep is refused, while 400 deep converts.
    const std::pair<std::string, std::string_view> cases[] = {
        {"not json", "Unsupported equation."},
        {"[]", "Unsupported equation."},
        {R"({"k":"mrow","c":[{"k":"menclose","c":[]}]})",
         "This equation needs a different Office Math representation."},
        {R"({"k":"mtable","c":[{"k":"mtd","c":[]}]})",
         "This equation needs a different Office Math representation."},
        {R"({"k":"text","t":"x"})", "This equation needs a different Office Math representation."},
        {R"({"c":[]})", "This equation needs a different Office Math representation."},
        {nested_rows(600), "Unsupported equation."},
    };
    for (const auto &[tree, message] : cases) {
        const auto converted = office_math_from_tree(tree);
        ASSERT_FALSE(converted) << tree.substr(0, 60);
        EXPECT_EQ(converted.error().message, message) << tree.substr(0, 60);
    }
    EXPECT_TRUE(office_math_from_tree(nested_rows(400)));
}

} // namespace
} // namespace quorvello::math

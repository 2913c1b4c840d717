/*
 * Tests MathEngine against the real script and small hand-written scripts. svg returns markup and
 * mathml_tree returns a JSON tree. Failures carry a TypesetError kind and detail, and the engine
 * must typeset again after any failure, including a stopped runaway call. The script loads on
 * first use separately in each thread, so loaded() is per thread. typeset_batch must call each
 * index exactly once, with a helper thread joining once it is warm.
 */
#include "engine/math/math_engine.h"
#include "engine/math/tests/bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace quorvello::math {
namespace {

using testing::bundle_script;
using testing::shared_engine;
using Kind = TypesetError::Kind;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(MathEngine, TypesetsSvgAndTree) {
    const auto svg = shared_engine().svg(R"(\sum_{i=1}^{n} x_i^2)", Display::InlineMath, 16);
    ASSERT_TRUE(svg) << svg.error().detail;
    EXPECT_NE(svg->find("<svg"), std::string::npos);
    EXPECT_NE(svg->find("currentColor"), std::string::npos);
    // The tree is JSON in which "k" names the node kind and "a" marks an accent, which the mover
    // of \hat carries.
    const auto tree = shared_engine().mathml_tree(R"(\hat{x})", Display::InlineMath);
    ASSERT_TRUE(tree) << tree.error().detail;
    EXPECT_NE(tree->find(R"("k":"mover")"), std::string::npos) << *tree;
    EXPECT_NE(tree->find(R"("a":true)"), std::string::npos) << *tree;
}

TEST(MathEngine, AmsEnvironmentsAndSymbolsAreAvailable) {
    for (const std::string_view tex :
         {R"(\begin{pmatrix}a&b\\c&d\end{pmatrix})", R"(\begin{aligned}a&=b\\c&=d\end{aligned})",
          R"(\mathbb{R} \leqslant \varnothing)", R"(\text{é 中})"}) {
        const auto svg = shared_engine().svg(tex, Display::Block, 16);
        EXPECT_TRUE(svg) << tex << ": " << svg.error().detail;
    }
}

// Several kinds are allowed where it depends on the input which limit trips first: a TeX error or
// the call being stopped.
struct FailureCase {
    std::string_view name;
    std::string tex;
    std::vector<Kind> allowed;
    /// Some inputs only grow too big as drawings; their MathML tree may still compile.
    bool tree_fails = true;
};

// Every one of these ends as a failure of the call, never as a crash or a hang, and leaves
// the engine able to typeset the next equation.
TEST(MathEngine, BadInputFailsAndTheEngineCarriesOn) {
    // Each operator is two copies of the previous one: \a is 2 characters, \b 4, and so on up to
    // \l at 4096. Four \l give 16384 characters, so the drawing fails while the tree may still
    // compile.
    const std::string doubling = R"(\DeclareMathOperator{\a}{xx})"
                                 R"(\DeclareMathOperator{\b}{\a\a}\DeclareMathOperator{\c}{\b\b})"
                                 R"(\DeclareMathOperator{\d}{\c\c}\DeclareMathOperator{\e}{\d\d})"
                                 R"(\DeclareMathOperator{\f}{\e\e}\DeclareMathOperator{\g}{\f\f})"
                                 R"(\DeclareMathOperator{\h}{\g\g}\DeclareMathOperator{\i}{\h\h})"
                                 R"(\DeclareMathOperator{\j}{\i\i}\DeclareMathOperator{\k}{\j\j})"
                                 R"(\DeclareMathOperator{\l}{\k\k}\l\l\l\l)";
    const FailureCase cases[] = {
        {"missing brace", R"(\frac{a)", {Kind::TexError}},
        {"stray brace", "}", {Kind::TexError}},
        {"unknown command", R"(\nosuchcommand)", {Kind::TexError}},
        {"unclosed environment", R"(\begin{matrix} a)", {Kind::TexError}},
        {"double superscript", "x^2^3", {Kind::TexError}},
        {"self-defining operator",
         R"(\DeclareMathOperator{\x}{\x}\x)",
         {Kind::TexError, Kind::Stopped}},
        {"doubling operators", doubling, {Kind::TexError, Kind::Stopped}, false},
        {"buffer beyond 16384", R"(\pmb{)" + repeat("x", 8200) + "}", {Kind::TexError}},
        {"nested doubling macros",
         repeat(R"(\pmb{)", 30) + "x" + repeat("}", 30),
         {Kind::TexError, Kind::Stopped}},
        {"deep braces",
         repeat("{", 8000) + "x" + repeat("}", 8000),
         {Kind::TexError, Kind::Stopped}},
        {"invalid UTF-8", "x\xff", {Kind::InvalidText}},
        {"truncated UTF-8", "x\xe2\x82", {Kind::InvalidText}},
        {"NUL", std::string("x\0y", 3), {Kind::InvalidText}},
    };
    for (const FailureCase &c : cases) {
        // The drawing is asked for as a block and the tree as inline math, so both display modes
        // meet the bad input.
        const auto svg = shared_engine().svg(c.tex, Display::Block, 16);
        ASSERT_FALSE(svg) << c.name;
        EXPECT_NE(std::ranges::find(c.allowed, svg.error().kind), c.allowed.end())
            << c.name << ": " << svg.error().detail;
        const auto tree = shared_engine().mathml_tree(c.tex, Display::InlineMath);
        if (c.tree_fails) {
            EXPECT_FALSE(tree) << c.name;
        }
        // A small equation after each failure proves the engine was left usable.
        const auto next = shared_engine().svg("x+1", Display::InlineMath, 16);
        EXPECT_TRUE(next) << "after " << c.name << ": " << next.error().detail;
    }
}

TEST(MathEngine, HugeSumsEndWithinTheTimeLimit) {
    // About two seconds of work unchecked: the watchdog or a limit ends it either way.
    const std::string tex = repeat("x+", 8191) + "x";
    const auto svg = shared_engine().svg(tex, Display::InlineMath, 16);
    // Success is allowed too. Only a failure's kind is constrained, and a plain equation must
    // still typeset afterwards.
    if (!svg) {
        EXPECT_TRUE(svg.error().kind == Kind::Stopped || svg.error().kind == Kind::TexError)
            << svg.error().detail;
    }
    EXPECT_TRUE(shared_engine().svg("y", Display::InlineMath, 16));
}

TEST(MathEngine, DefinitionsDoNotOutliveTheirEquation) {
    // An operator declared in one equation is not defined in the next call, so "\sech x" alone is
    // a TeX error.
    const auto defined =
        shared_engine().svg(R"(\DeclareMathOperator{\sech}{sech}\sech x)", Display::Block, 16);
    ASSERT_TRUE(defined) << defined.error().detail;
    const auto later = shared_engine().svg(R"(\sech x)", Display::Block, 16);
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().kind, Kind::TexError);
}

TEST(MathEngine, TexErrorsAreNamedAndDescribed) {
    const auto svg = shared_engine().svg(R"(\frac{a)", Display::Block, 16);
    ASSERT_FALSE(svg);
    EXPECT_EQ(svg.error().kind, Kind::TexError);
    EXPECT_EQ(svg.error().detail, "Missing close brace");
}

TEST(MathEngine, ScriptsThatDoNotLoadLeaveItUnavailable) {
    // Invalid syntax, a script that does not define the expected object, a script that throws, and
    // an empty script must all leave the engine Unavailable. Calling load() again still fails.
    for (const std::string_view script :
         {"this is not JavaScript", "var QuorvelloMath = 1;", "throw new Error('no');", ""}) {
        const MathEngine engine{std::string(script)};
        const auto first = engine.svg("x", Display::Block, 16);
        ASSERT_FALSE(first) << script;
        EXPECT_EQ(first.error().kind, Kind::Unavailable) << script;
        EXPECT_FALSE(engine.load()) << script;
        EXPECT_FALSE(engine.loaded()) << script;
    }
}

// Defines the global object with reset, svg and tree. svg never returns for "loop", and tree
// always throws.
constexpr std::string_view kLoopingScript = R"(
globalThis.QuorvelloMath = {
  reset() { return 'ready'; },
  svg(tex) { if (tex === 'loop') { for (;;) {} } return '<svg viewBox="0 0 1 1"></svg>'; },
  tree() { throw new RangeError('Maximum call stack size exceeded.'); },
};)";

TEST(MathEngine, WatchdogStopsARunawayCallAndTheContextStaysUsable) {
    const MathEngine engine{std::string(kLoopingScript)};
    const auto stopped = engine.svg("loop", Display::Block, 16);
    ASSERT_FALSE(stopped);
    // The endless loop is ended by the watchdog and reported as Stopped.
    EXPECT_EQ(stopped.error().kind, Kind::Stopped);
    const auto next = engine.svg("x", Display::Block, 16);
    ASSERT_TRUE(next) << next.error().detail;
    EXPECT_EQ(*next, R"(<svg viewBox="0 0 1 1"></svg>)");
    const auto thrown = engine.mathml_tree("x", Display::Block);
    ASSERT_FALSE(thrown);
    // An exception thrown by the script is also Stopped, with the error's name and message joined
    // by ": " as the detail.
    EXPECT_EQ(thrown.error().kind, Kind::Stopped);
    EXPECT_EQ(thrown.error().detail, "RangeError: Maximum call stack size exceeded.");
}

TEST(MathEngine, LoadsOnFirstUseOnly) {
    const MathEngine engine{bundle_script()};
    EXPECT_FALSE(engine.loaded());
    ASSERT_TRUE(engine.load());
    EXPECT_TRUE(engine.loaded());
    // A different thread sees loaded() as false, since loading happens separately in each thread.
    std::thread([&engine] { EXPECT_FALSE(engine.loaded()); }).join();
}

TEST(MathEngine, EachThreadTypesetsInItsOwnContext) {
    const std::vector<std::string> equations = {R"(\frac{a}{b})", R"(\sqrt[3]{x})", R"(e^{i\pi})",
                                                R"(\int_0^1 f)"};
    std::vector<std::string> expected;
    for (const std::string &tex : equations) {
        // The expected results come from the test thread's own context and are compared with those
        // of the three new threads.
        expected.push_back(shared_engine().svg(tex, Display::Block, 16).value());
    }
    std::vector<std::vector<std::string>> results(3);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            EXPECT_FALSE(shared_engine().loaded());
            for (int round = 0; round < 3; ++round) {
                for (const std::string &tex : equations) {
                    auto svg = shared_engine().svg(tex, Display::Block, 16);
                    results[t].push_back(svg ? *svg : svg.error().detail);
                }
            }
            EXPECT_TRUE(shared_engine().loaded());
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (const auto &result : results) {
        ASSERT_EQ(result.size(), equations.size() * 3);
        for (std::size_t i = 0; i < result.size(); ++i) {
            // Result i belongs to equation i % 4, since each thread repeats the four equations
            // three times.
            EXPECT_EQ(result[i], expected[i % equations.size()]);
        }
    }
}

// The helper joins a batch only once it has warmed up, which takes a while on a fresh engine:
// the batches are repeated until it has taken part, and every one must still do each call once.
TEST(MathEngine, BatchesRunEachCallOnceAndTheWarmHelperJoinsIn) {
    // A new engine, not the shared one, so the helper starts cold and the test waits for it to
    // warm.
    const MathEngine engine{bundle_script()};
    const std::vector<std::string> equations = {R"(\frac{a}{b})", R"(x^{2})", R"(\sqrt{y})",
                                                R"(\hat{z})", R"(\sum_{i=1}^{n} i)"};
    std::vector<std::string> expected;
    for (const std::string &tex : equations) {
        expected.push_back(engine.svg(tex, Display::InlineMath, 16).value());
    }
    const auto caller = std::this_thread::get_id();
    bool helped = false;
    // Batches repeat until some call ran on a thread other than the caller's, capped at 20000
    // batches.
    for (int batch = 0; batch < 20000 && !helped; ++batch) {
        std::vector<std::string> results(equations.size());
        std::vector<std::atomic<int>> calls(equations.size());
        std::vector<std::thread::id> threads(equations.size());
        engine.typeset_batch(equations.size(), [&](std::size_t index) {
            ++calls[index];
            threads[index] = std::this_thread::get_id();
            auto svg = engine.svg(equations[index], Display::InlineMath, 16);
            results[index] = svg ? *svg : svg.error().detail;
        });
        for (std::size_t i = 0; i < equations.size(); ++i) {
            // The atomic counter catches an index that both the caller and the helper ran.
            ASSERT_EQ(calls[i].load(), 1) << "batch " << batch << ", call " << i;
            EXPECT_EQ(results[i], expected[i]) << "batch " << batch << ", call " << i;
            helped = helped || threads[i] != caller;
        }
    }
    EXPECT_TRUE(helped);
    // A batch of zero calls must return without invoking the function.
    engine.typeset_batch(0, [](std::size_t) { FAIL() << "an empty batch calls nothing"; });
}

} // namespace
} // namespace quorvello::math

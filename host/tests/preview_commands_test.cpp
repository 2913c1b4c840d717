/*
 * Tests the preview's incremental answers: `block_reuse`, which finds the unchanged prefix and the
 * line-shifted suffix shared by two block lists; `edited_text`, which splices a new middle between
 * kept ends of a text; and `render_preview` through the dispatcher. Each render answers a `list`
 * number; sending it back as `base` lets the host answer only the changed blocks plus a `reuse` of
 * prefix, suffix and shift, and adding `unchanged_start` and `unchanged_end` lets the page send
 * only the edited middle of the text the host kept. `whole` rebuilds the list the page would show,
 * so it can be compared with a render from scratch.
 */
#include "engine/text/base64.h"
#include "host/channel/wire.h"
#include "host/state/preview_lists.h"
#include "host/tests/dispatched_commands.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvello::host::commands {
namespace {

using nlohmann::json;
using render::PreviewBlock;

TEST(BlockReuse, FindsTheUnchangedEndsOfTwoLists) {
    // Each block carries its starting line and HTML; these start two lines apart, as paragraphs
    // separated by blank lines do.
    const PreviewBlock a{0, "<p>a</p>"}, b{2, "<p>b</p>"}, c{4, "<p>c</p>"}, d{6, "<p>d</p>"};
    // Goes through `int` so a negative shift can move a block up.
    const auto moved = [](PreviewBlock block, int lines) {
        block.line = static_cast<std::size_t>(static_cast<int>(block.line) + lines);
        return block;
    };
    struct Case {
        const char *what;
        std::vector<PreviewBlock> base;
        std::vector<PreviewBlock> blocks;
        BlockReuse reuse;
    };
    // Each expected value is prefix, suffix, shift. Removing `b` from a, b, c, d keeps a, b as
    // prefix; `d` has moved up two lines, so the suffix is one block with shift -2; `b` cannot
    // also count in the suffix.
    const Case cases[] = {
        {"identical", {a, b, c, d}, {a, b, c, d}, {4, 0, 0}},
        {"one middle block changed", {a, b, c, d}, {a, {2, "<p>B</p>"}, c, d}, {1, 2, 0}},
        {"a block inserted at the top moves the rest",
         {a, b, c, d},
         {{0, "<p>new</p>"}, moved(a, 2), moved(b, 2), moved(c, 2), moved(d, 2)},
         {0, 4, 2}},
        {"a middle block removed", {a, b, c, d}, {a, b, moved(d, -2)}, {2, 1, -2}},
        {"a blank line before the third block: same html, lines moved",
         {a, b, c, d},
         {a, b, moved(c, 1), moved(d, 1)},
         {2, 2, 1}},
        {"suffix lines that do not move together end the suffix",
         {a, b, c, d},
         {{0, "<p>x</p>"}, b, moved(c, 1), moved(d, 1)},
         {0, 2, 1}},
        {"a block added at the end", {a, b}, {a, b, c}, {2, 0, 0}},
        {"the last block removed", {a, b, c}, {a, b}, {2, 0, 0}},
        {"nothing held", {}, {a, b}, {0, 0, 0}},
        {"everything gone", {a, b}, {}, {0, 0, 0}},
        {"prefix and suffix never overlap", {a, a}, {a, a, a}, {2, 0, 0}},
        {"all changed", {a, b}, {{0, "<h1>x</h1>"}, {1, "<h1>y</h1>"}}, {0, 0, 0}},
    };
    for (const Case &row : cases) {
        // The row's description names the failing case.
        EXPECT_EQ(block_reuse(row.base, row.blocks), row.reuse) << row.what;
    }
}

TEST(EditedText, PutsTheMiddleBetweenTheUnchangedEnds) {
    struct Case {
        const char *what;
        std::size_t start;
        std::size_t end;
        std::string_view middle;
        std::optional<std::string> text;
    };
    // The first `start` and last `end` characters of "abcdef" are kept around `middle`; when start
    // plus end exceeds the six characters, as in 4 plus 3, there is no answer.
    const Case cases[] = {
        {"a character typed in the middle", 3, 3, "X", "abcXdef"},
        {"a character removed", 2, 3, "", "abdef"},
        {"nothing unchanged", 0, 0, "new", "new"},
        {"nothing changed", 6, 0, "", "abcdef"},
        {"ends that touch", 3, 3, "", "abcdef"},
        {"ends that overlap", 4, 3, "", std::nullopt},
        {"a start beyond the text", 7, 0, "", std::nullopt},
        {"an end beyond the text", 0, 7, "", std::nullopt},
    };
    for (const Case &row : cases) {
        EXPECT_EQ(edited_text("abcdef", row.start, row.end, row.middle), row.text) << row.what;
    }
}

// Paragraphs separated by blank lines; when `middle` is given it replaces the paragraph at index
// `blocks / 2`, so for 200 blocks paragraph 100 changes.
std::string document(std::size_t blocks, std::string_view middle = "") {
    std::string text;
    for (std::size_t i = 0; i < blocks; ++i) {
        text += i == blocks / 2 && !middle.empty() ? std::string(middle)
                                                   : "Paragraph " + std::to_string(i) + " *text*";
        text += "\n\n";
    }
    return text;
}

/// The command through the real dispatcher, so that the optional base is checked as the page's
/// calls are.
class PreviewCommand : public DispatchedCommands {
protected:
    PreviewCommand() : DispatchedCommands(preview_commands, 2) {}

    // The revision is fixed at 3, `base` is sent only when given, and the `edit` keys are merged
    // in last so they can add the unchanged ends.
    json render(const std::string &text, std::optional<std::uint64_t> base = std::nullopt,
                bool preview = true, json edit = json::object()) {
        json arguments{{"revision", 3},
                       {"preview", preview},
                       {"text", {{"$bytes", text::encode_base64(text)}}}};
        if (base) {
            arguments["base"] = *base;
        }
        arguments.update(edit);
        const channel::CommandResult result = call("render_preview", arguments);
        EXPECT_TRUE(result.has_value()) << result.error();
        return answer_of(*result);
    }

    /// The answer as the page reads it: the value itself, or the JSON text of a large one.
    static json answer_of(const json &result) {
        // A large answer arrives as binary holding its JSON text; parsing it back lets tests read
        // both forms alike.
        if (!result.is_binary()) {
            return result;
        }
        const auto &bytes = result.get_binary();
        return json::parse(bytes.begin(), bytes.end());
    }

    /// What the page does: the answer's blocks, or the held ones around them when it reuses some.
    static json whole(const json &answer, const json &held) {
        if (!answer.contains("reuse")) {
            // Without `reuse` the answer holds the whole list.
            return answer["blocks"];
        }
        const json &reuse = answer["reuse"];
        const auto prefix = reuse["prefix"].get<std::size_t>();
        const auto suffix = reuse["suffix"].get<std::size_t>();
        json blocks = json::array();
        for (std::size_t i = 0; i < prefix; ++i) {
            blocks.push_back(held[i]);
        }
        for (const json &block : answer["blocks"]) {
            blocks.push_back(block);
        }
        // The suffix is the last `suffix` held blocks, each moved by `shift` lines; for a heading
        // added at the top that is 200 blocks moved down 2.
        for (std::size_t i = held.size() - suffix; i < held.size(); ++i) {
            json block = held[i];
            block["line"] = block["line"].get<std::int64_t>() + reuse["shift"].get<std::int64_t>();
            blocks.push_back(block);
        }
        return blocks;
    }
};

TEST_F(PreviewCommand, AnswersOnlyTheChangedBlocksAgainstTheListThePageHolds) {
    struct Case {
        const char *what;
        std::string text;
        std::size_t sent;
    };
    // Typing in paragraph 100 resends one block, splitting it resends two, and the heading at the
    // top resends only itself while the rest shift.
    const Case cases[] = {
        {"one character typed in the middle", document(200, "Paragraph 100 *text*x"), 1},
        {"a paragraph split in two in the middle", document(200, "New *one*\n\nNew *two*"), 2},
        {"a heading at the top", "# Top\n\n" + document(200), 1},
    };
    for (const Case &c : cases) {
        // Each case starts from a page holding the 200-block list (no base: a first render).
        const json held = render(document(200));
        ASSERT_FALSE(held.contains("reuse"));
        ASSERT_EQ(held["blocks"].size(), 200u);
        const auto list = held["list"].get<std::uint64_t>();

        const json answer = render(c.text, list);
        ASSERT_TRUE(answer.contains("reuse")) << c.what;
        EXPECT_EQ(answer["reuse"]["base"], list) << c.what;
        // Each render issues a larger list number than its base.
        EXPECT_GT(answer["list"].get<std::uint64_t>(), list) << c.what;
        EXPECT_EQ(answer["blocks"].size(), c.sent) << c.what;

        // A full render of the same text is the reference the rebuilt list must match.
        const json full = render(c.text);
        EXPECT_FALSE(full.contains("reuse")) << c.what;
        EXPECT_EQ(whole(answer, held["blocks"]), full["blocks"]) << c.what;
        // Everything else keeps its meaning.
        EXPECT_EQ(answer["headings"], full["headings"]) << c.what;
        EXPECT_EQ(answer["characters"], full["characters"]) << c.what;
        EXPECT_EQ(answer["revision"], 3) << c.what;
    }
}

TEST_F(PreviewCommand, ABaseTheHostNoLongerHoldsGetsTheWholeList) {
    const std::string text = document(20);
    const auto one = render(text)["list"].get<std::uint64_t>();
    const auto two = render(text, one)["list"].get<std::uint64_t>();
    ASSERT_NE(one, two);
    struct Case {
        const char *what;
        std::uint64_t base;
    };
    // An older list (its answer superseded), a number never issued, and zero.
    const Case cases[] = {{"older list", one}, {"never issued", two + 100}, {"zero", 0}};
    for (const Case &c : cases) {
        const json answer = render(text, c.base);
        EXPECT_FALSE(answer.contains("reuse")) << c.what;
        EXPECT_EQ(answer["blocks"].size(), 20u) << c.what;
    }
}

TEST_F(PreviewCommand, ARequestWithoutBaseDropsTheKeptListForEveryone) {
    // Two pages in turn: the second one's first render (it holds nothing) drops the first
    // page's list, so the first page is answered in full rather than against the wrong list.
    const json first_page = render(document(30));
    // The second page sends no base, which releases the first page's list.
    const json second_page = render("# Other document\n");
    EXPECT_NE(first_page["list"], second_page["list"]);
    // The first page's base is now unknown, so it gets all 30 blocks rather than blocks computed
    // against another list.
    const json answer = render(document(30, "changed"), first_page["list"].get<std::uint64_t>());
    EXPECT_FALSE(answer.contains("reuse"));
    EXPECT_EQ(answer["blocks"].size(), 30u);
}

TEST_F(PreviewCommand, AnAnswerWithoutBlocksKeepsItsTextWithTheBlocksShownBefore) {
    const json first = render(document(30));
    const auto list = first["list"].get<std::uint64_t>();
    // With `preview` false the answer has null blocks, yet the text is kept and a new list number
    // issued.
    const json source_mode = render(document(30, "typed"), list, false);
    EXPECT_TRUE(source_mode["blocks"].is_null());
    EXPECT_FALSE(source_mode.contains("reuse"));
    // The source-mode text is the next base: the next request may send an edit of it.
    const auto typed = source_mode["list"].get<std::uint64_t>();
    EXPECT_GT(typed, list);
    // An empty middle with the whole typed text as the unchanged start leaves that text as it is,
    // but now asks for blocks.
    const json split_again = render(
        "", typed, true, {{"unchanged_start", document(30, "typed").size()}, {"unchanged_end", 0}});
    ASSERT_FALSE(split_again.contains("resend"));
    // The blocks come against those the preview showed before source mode.
    ASSERT_TRUE(split_again.contains("reuse"));
    EXPECT_EQ(split_again["reuse"]["base"], typed);
    EXPECT_EQ(split_again["blocks"].size(), 1u);
    // A first request without a preview keeps its text too.
    const json fresh = render(document(3), std::nullopt, false);
    EXPECT_TRUE(fresh["list"].is_number_unsigned());
}

TEST_F(PreviewCommand, AnEditOfTheKeptTextRendersAsTheWholeTextWould) {
    const std::string before = document(50);
    const std::string after = document(50, "Paragraph 25 *text* and more");
    // 19 is the length of "Paragraph 25 *text*", so `start` falls just after it and `end` covers
    // the rest; `after` inserts the 9 characters " and more" there.
    const std::size_t start = before.find("Paragraph 25 *text*") + 19;
    const std::size_t end = before.size() - start;
    ASSERT_EQ(after.substr(0, start) + after.substr(start + 9), before);

    const json held = render(before);
    const auto list = held["list"].get<std::uint64_t>();
    const json edited =
        render(" and more", list, true, {{"unchanged_start", start}, {"unchanged_end", end}});
    ASSERT_FALSE(edited.contains("resend"));
    EXPECT_EQ(edited["blocks"].size(), 1u);
    // The edited text is kept as the next base: a second edit builds on it.
    const json again = render("!", edited["list"].get<std::uint64_t>(), true,
                              {{"unchanged_start", after.size()}, {"unchanged_end", 0}});
    ASSERT_FALSE(again.contains("resend"));

    const json full = render(after);
    EXPECT_EQ(whole(edited, held["blocks"]), full["blocks"]);
    EXPECT_EQ(edited["characters"], full["characters"]);
    EXPECT_EQ(edited["headings"], full["headings"]);
    EXPECT_EQ(again["characters"], full["characters"].get<std::size_t>() + 1);
}

TEST_F(PreviewCommand, AnEditTheHostCannotApplyAsksForTheWholeText) {
    const std::string text = document(10);
    const auto list = render(text)["list"].get<std::uint64_t>();
    struct Case {
        const char *what;
        std::optional<std::uint64_t> base;
        json edit;
    };
    // Cases are a base never issued, ends whose sum is one more than the text's length, a single
    // end, and no base at all.
    const Case cases[] = {
        {"a base the host does not hold", list + 7, {{"unchanged_start", 1}, {"unchanged_end", 1}}},
        {"ends longer than the kept text",
         list,
         {{"unchanged_start", text.size()}, {"unchanged_end", 1}}},
        {"only one end", list, {{"unchanged_start", 1}}},
        // Last: naming no list also releases the kept one.
        {"no base at all", std::nullopt, {{"unchanged_start", 1}, {"unchanged_end", 1}}},
    };
    for (const Case &row : cases) {
        const json answer = render("x", row.base, true, row.edit);
        // Each refused edit answers only the revision and `resend`, with no blocks or list.
        EXPECT_EQ(answer, (json{{"revision", 3}, {"resend", true}})) << row.what;
    }
}

TEST_F(PreviewCommand, ASmallAnswerIsAValueAndALargeOneItsJsonTextOutOfBand) {
    struct Case {
        const char *what;
        std::string text;
        bool preview;
        bool as_bytes;
    };
    // 3,000 paragraphs make the answer with blocks exceed `channel::kLargeValueBytes`, while the
    // same text without blocks stays a plain value.
    const std::string large = document(3'000);
    const Case cases[] = {
        {"a short document", document(20), true, false},
        {"a large document", large, true, true},
        {"a large document without blocks", large, false, false},
        {"an empty document", "", true, false},
    };
    for (const Case &c : cases) {
        json arguments{{"revision", 5},
                       {"preview", c.preview},
                       {"text", {{"$bytes", text::encode_base64(c.text)}}}};
        const channel::CommandResult result = call("render_preview", arguments);
        ASSERT_TRUE(result.has_value()) << c.what;
        EXPECT_EQ(result->is_binary(), c.as_bytes) << c.what;
        // Either way it is the same answer: no form wraps another.
        const json answer = answer_of(*result);
        EXPECT_EQ(answer["revision"], 5) << c.what;
        EXPECT_EQ(answer["blocks"].is_null(), !c.preview) << c.what;
        if (c.as_bytes) {
            // A binary answer is never smaller than the threshold that sent it out of band.
            EXPECT_GE(result->get_binary().size(), channel::kLargeValueBytes) << c.what;
        }
    }
}

TEST_F(PreviewCommand, AWronglyTypedBaseIsRefusedByTheDispatcher) {
    // A string `base` is refused by the dispatcher's own type check, with its sentence, before the
    // command runs.
    const channel::CommandResult result =
        call("render_preview",
             {{"revision", 1}, {"preview", true}, {"text", {{"$bytes", ""}}}, {"base", "1"}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              "Argument \"base\" of command render_preview must be an unsigned integer.");
}

} // namespace
} // namespace quorvello::host::commands

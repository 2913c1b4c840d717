/*
 * Tests the scripted dialogs that stand in for the native ones. A script is a JSON array of
 * entries with "dialog" and "answer". parse_dialog_script turns it into answers, or into an error
 * sentence that names the script. ScriptedDialogs hands those answers out one per show() call, in
 * order, and checks that each answer's kind matches the dialog shown. When the kind is wrong, the
 * script is used up or the file cannot be read, the error sentence is also printed to stderr.
 * make_dialogs picks the scripted dialogs only when the variable named by kTestDialogsVariable
 * points to a script.
 */
#include "platform/dialogs.h"
#include "platform/scripted_dialogs.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace quorvello::platform {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Every request shares the title and the suggested name; the tests here vary only the kind, since
// that is what a scripted answer is checked against.
DialogRequest request_of(DialogKind kind) {
    return DialogRequest{kind, "Test", {}, "Untitled.md"};
}

// One row of the parameterised answer test: a script with a single entry, the kind of dialog to
// show and the choice that should come back.
struct ScriptCase {
    const char *label;
    const char *script;
    DialogKind kind;
    // std::nullopt stands for a cancelled dialog, as the rows whose answer is null show; otherwise
    // it holds the chosen paths.
    DialogChoice expected;
};

// Found by argument lookup, so a failing row prints as its label rather than as raw bytes.
void PrintTo(const ScriptCase &row, std::ostream *out) {
    *out << row.label;
}

class DialogScriptAnswers : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(DialogScriptAnswers, AnswerIsReturnedForItsKind) {
    const ScriptCase &c = GetParam();
    auto answers = parse_dialog_script(c.script, "test");
    ASSERT_TRUE(answers.has_value()) << answers.error();
    ScriptedDialogs dialogs(std::move(*answers));
    auto choice = dialogs.show(request_of(c.kind));
    ASSERT_TRUE(choice.has_value()) << choice.error();
    // remaining() reaching zero after a single show proves the one entry was consumed.
    EXPECT_EQ(*choice, c.expected);
    EXPECT_EQ(dialogs.remaining(), 0U);
}

// The last argument names each generated test after its label, so labels must stay unique and made
// of letters, digits and underscores. The open_multiple_single_path row shows that a lone string
// given to an open-multiple dialog comes back as a one-element list.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DialogScriptAnswers,
    ::testing::Values(ScriptCase{"open", R"([{"dialog":"open","answer":"/a/b.md"}])",
                                 DialogKind::Open, Paths{"/a/b.md"}},
                      ScriptCase{"open_cancelled", R"([{"dialog":"open","answer":null}])",
                                 DialogKind::Open, std::nullopt},
                      ScriptCase{"open_multiple",
                                 R"([{"dialog":"open-multiple","answer":["/a","/b"]}])",
                                 DialogKind::OpenMultiple, Paths{"/a", "/b"}},
                      ScriptCase{"open_multiple_single_path",
                                 R"([{"dialog":"open-multiple","answer":"/a"}])",
                                 DialogKind::OpenMultiple, Paths{"/a"}},
                      ScriptCase{"save", R"([{"dialog":"save","answer":"/x/Untitled.md"}])",
                                 DialogKind::Save, Paths{"/x/Untitled.md"}},
                      ScriptCase{"save_cancelled", R"([{"dialog":"save","answer":null}])",
                                 DialogKind::Save, std::nullopt},
                      ScriptCase{"folder", R"([{"dialog":"folder","answer":"/out"}])",
                                 DialogKind::Folder, Paths{"/out"}}),
    [](const auto &row) { return std::string(row.param.label); });

struct BadScriptCase {
    const char *label;
    const char *script;
    const char *expected_error;
};

void PrintTo(const BadScriptCase &row, std::ostream *out) {
    *out << row.label;
}

class DialogScriptFaults : public ::testing::TestWithParam<BadScriptCase> {};

TEST_P(DialogScriptFaults, AreRefusedWithASentence) {
    const BadScriptCase &c = GetParam();
    // The second argument is the name quoted in every error sentence, which is why each expected
    // text says "s.json".
    auto answers = parse_dialog_script(c.script, "s.json");
    ASSERT_FALSE(answers.has_value());
    EXPECT_EQ(answers.error(), c.expected_error);
}

// Entries are counted from zero, so a fault in the first entry reads "Entry 0". Relative paths,
// non-string paths, several paths for a one-path dialog and empty lists are each refused with a
// sentence of their own.
INSTANTIATE_TEST_SUITE_P(
    Faults, DialogScriptFaults,
    ::testing::Values(
        BadScriptCase{"not_json", "[{", "The dialog script s.json is not valid JSON."},
        BadScriptCase{"not_array", R"({"dialog":"open"})",
                      "The dialog script s.json is not a JSON array."},
        BadScriptCase{"missing_answer", R"([{"dialog":"open"}])",
                      "Entry 0 of the dialog script s.json is not an object with \"dialog\" "
                      "and \"answer\"."},
        BadScriptCase{"unknown_kind", R"([{"dialog":"print","answer":null}])",
                      "Entry 0 of the dialog script s.json names an unknown dialog kind."},
        BadScriptCase{"relative_path", R"([{"dialog":"open","answer":"a.md"}])",
                      "Entry 0 of the dialog script s.json has a path that is not absolute."},
        BadScriptCase{"number_path", R"([{"dialog":"save","answer":5}])",
                      "Entry 0 of the dialog script s.json has a path that is not a string."},
        BadScriptCase{"array_for_single", R"([{"dialog":"save","answer":["/a"]}])",
                      "Entry 0 of the dialog script s.json gives several paths to a dialog "
                      "that returns one."},
        BadScriptCase{"empty_list", R"([{"dialog":"open-multiple","answer":[]}])",
                      "Entry 0 of the dialog script s.json gives an empty list of paths."}),
    [](const auto &row) { return std::string(row.param.label); });

// Three entries of mixed kinds come back strictly in script order. The null answer to the save
// dialog equals a default DialogChoice, that is, a cancellation.
TEST(DialogScripted, AnswersAreTakenInOrder) {
    auto answers = parse_dialog_script(
        R"([{"dialog":"open","answer":"/1.md"},{"dialog":"save","answer":null},
            {"dialog":"open","answer":"/3.md"}])",
        "test");
    ASSERT_TRUE(answers.has_value());
    ScriptedDialogs dialogs(std::move(*answers));
    EXPECT_EQ(dialogs.show(request_of(DialogKind::Open)).value(), DialogChoice(Paths{"/1.md"}));
    EXPECT_EQ(dialogs.show(request_of(DialogKind::Save)).value(), DialogChoice{});
    EXPECT_EQ(dialogs.show(request_of(DialogKind::Open)).value(), DialogChoice(Paths{"/3.md"}));
}

// A mismatched kind is an error, not a skip: the save answer stays queued, so remaining() is still
// 1.
TEST(DialogScripted, WrongKindFailsLoudlyAndKeepsTheAnswer) {
    ScriptedDialogs dialogs({ScriptedAnswer{DialogKind::Save, Paths{"/s.md"}}});
    ::testing::internal::CaptureStderr();
    auto choice = dialogs.show(request_of(DialogKind::Open));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(choice.has_value());
    EXPECT_EQ(
        choice.error(),
        "The dialog script's next answer is for the save dialog, but the open dialog was shown.");
    EXPECT_NE(printed.find(choice.error()), std::string::npos);
    EXPECT_EQ(dialogs.remaining(), 1U);
}

TEST(DialogScripted, ExhaustedOrEmptyScriptFailsLoudly) {
    ScriptedDialogs dialogs({});
    ::testing::internal::CaptureStderr();
    auto choice = dialogs.show(request_of(DialogKind::Folder));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(choice.has_value());
    EXPECT_EQ(choice.error(), "The dialog script has no answer left for the folder dialog.");
    EXPECT_NE(printed.find(choice.error()), std::string::npos);
}

TEST(DialogScripted, UnreadableScriptFailsEveryDialog) {
    ::testing::internal::CaptureStderr();
    // from_file gives back a usable object even for a missing file. The failure then surfaces on
    // every show(), with the same sentence each time and whatever the kind.
    auto dialogs = ScriptedDialogs::from_file("/nonexistent/qv-script.json");
    auto first = dialogs->show(request_of(DialogKind::Open));
    auto second = dialogs->show(request_of(DialogKind::Save));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(first.has_value());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(first.error(), "The dialog script /nonexistent/qv-script.json cannot be read.");
    EXPECT_EQ(second.error(), first.error());
    EXPECT_NE(printed.find(first.error()), std::string::npos);
}

// 8 threads times 50 calls use exactly the 400 distinct answers "/f0" to "/f399". A set of size
// 400 with nothing left proves that no answer went to two callers and none was lost.
TEST(DialogScripted, ConcurrentDialogsEachTakeADistinctAnswer) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    std::vector<ScriptedAnswer> script;
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        script.push_back({DialogKind::Open, Paths{"/f" + std::to_string(i)}});
    }
    ScriptedDialogs dialogs(std::move(script));
    std::mutex seen_mutex;
    std::set<std::filesystem::path> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                auto choice = dialogs.show(request_of(DialogKind::Open));
                // Only the shared set is locked. show() runs outside the lock, so the threads
                // really do race inside ScriptedDialogs.
                std::lock_guard lock(seen_mutex);
                // value() throws if a call failed, which fails the test instead of inserting
                // something.
                seen.insert(choice.value()->front());
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_EQ(dialogs.remaining(), 0U);
}

TEST(DialogFactory, EnvironmentVariableSelectsTheScript) {
    testing::TempFolder dir;
    auto script = dir.write("script.json", R"([{"dialog":"save","answer":"/tmp/out.md"}])");
    // The variable is set only around make_dialogs and cleared right away so later tests do not
    // inherit it; the returned object already holds the script.
    ASSERT_EQ(::setenv(kTestDialogsVariable, script.c_str(), 1), 0);
    auto dialogs = make_dialogs(nullptr);
    ::unsetenv(kTestDialogsVariable);
    ASSERT_NE(dynamic_cast<ScriptedDialogs *>(dialogs.get()), nullptr);
    EXPECT_EQ(dialogs->show(request_of(DialogKind::Save)).value(),
              DialogChoice(Paths{"/tmp/out.md"}));
}

TEST(DialogFactory, WithoutTheVariableTheNativeDialogsAreUsed) {
    ::unsetenv(kTestDialogsVariable);
    auto dialogs = make_dialogs(nullptr);
    EXPECT_EQ(dynamic_cast<ScriptedDialogs *>(dialogs.get()), nullptr);
}

} // namespace
} // namespace quorvello::platform

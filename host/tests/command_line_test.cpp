/*
 * Checks `documents_on_command_line` against a table of argument lists, each resolved against the
 * working folder `/work/notes`. The cases set out the start-up rule: arguments starting with a
 * dash, including a lone dash, are skipped and not counted. Only the first eight other arguments
 * are considered, even when some of them are empty or dropped. Relative paths are joined to the
 * folder, absolute ones are kept, and only some extensions pass, in any letter case.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

namespace quorvello::host {
namespace {

using Paths = std::vector<std::filesystem::path>;

struct Case {
    const char *name;
    std::vector<std::string> arguments;
    Paths expected;
};

class CommandLineDocuments : public testing::TestWithParam<Case> {};

TEST_P(CommandLineDocuments, FollowsTheStartUpRule) {
    const Case &c = GetParam();
    EXPECT_EQ(documents_on_command_line(c.arguments, "/work/notes"), c.expected);
}

// In the extension case, `.mdown`, `.TXT` and `.Markdown` pass, while a name without an extension,
// a bare `.md` and `d.md.bak` are dropped. In the dropped-arguments case, eight pictures use up
// the eight, so `late.md` is never looked at. The last lambda names each instance after its case,
// so a failure shows which part of the rule broke.
INSTANTIATE_TEST_SUITE_P(
    Rule, CommandLineDocuments,
    testing::Values(
        Case{"options_skipped_uncounted_and_extension_filtered",
             {"notes.MD", "-x", "draft.txt", "picture.png"},
             {"/work/notes/notes.MD", "/work/notes/draft.txt"}},
        Case{"only_the_first_eight_are_considered",
             {"1.md", "2.md", "3.md", "4.md", "5.md", "6.md", "7.md", "8.md", "9.md"},
             {"/work/notes/1.md", "/work/notes/2.md", "/work/notes/3.md", "/work/notes/4.md",
              "/work/notes/5.md", "/work/notes/6.md", "/work/notes/7.md", "/work/notes/8.md"}},
        Case{"dropped_arguments_still_count",
             {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png", "h.png", "late.md"},
             {}},
        Case{"an_empty_argument_counts_and_is_dropped",
             {"", "a.md", "b.md", "c.md", "d.md", "e.md", "f.md", "g.md", "h.md"},
             {"/work/notes/a.md", "/work/notes/b.md", "/work/notes/c.md", "/work/notes/d.md",
              "/work/notes/e.md", "/work/notes/f.md", "/work/notes/g.md"}},
        Case{"options_do_not_use_up_the_eight",
             {"-a", "-b", "-c", "-d", "-e", "-f", "-g", "-h", "-i", "kept.markdown"},
             {"/work/notes/kept.markdown"}},
        Case{"absolute_paths_stay_and_every_extension_is_accepted",
             {"/tmp/a.mdown", "b.TXT", "c.Markdown", "noext", ".md", "d.md.bak"},
             {"/tmp/a.mdown", "/work/notes/b.TXT", "/work/notes/c.Markdown"}},
        Case{"a_lone_dash_is_an_option", {"-", "x.md"}, {"/work/notes/x.md"}}),
    [](const testing::TestParamInfo<Case> &param_info) { return param_info.param.name; });

} // namespace
} // namespace quorvello::host

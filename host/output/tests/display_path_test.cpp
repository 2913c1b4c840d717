/*
 * Checks display_path against a table of canonical paths and the text shown for each; every row is
 * also the failure label.
 */
#include "host/output/display_path.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quorvello::host::output {
namespace {

TEST(DisplayPath, PrefixTable) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"(\\?\UNC\server\share\notes-export.pdf)", R"(\\server\share\notes-export.pdf)"},
        {R"(\\?\C:\Users\a\notes-export.pdf)", R"(C:\Users\a\notes-export.pdf)"},
        {R"(\\?\UNC\)", R"(\\)"},
        {R"(\\?\)", ""},
        {R"(\\server\share\a.md)", R"(\\server\share\a.md)"},
        {R"(C:\a.md)", R"(C:\a.md)"},
        {R"(\\?\unc\server\a.md)", R"(unc\server\a.md)"},
        {R"(\\.\C:\a.md)", R"(\\.\C:\a.md)"},
        {"/home/a/notes-export.pdf", "/home/a/notes-export.pdf"},
        {"/tmp/\\\\?\\x", "/tmp/\\\\?\\x"},
        {"", ""},
    };
    for (const auto &[canonical, shown] : cases) {
        EXPECT_EQ(display_path(canonical), shown) << canonical;
    }
}

} // namespace
} // namespace quorvello::host::output

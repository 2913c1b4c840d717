/*
 * Checks the JSON reply that opened_document builds from a Session, which has exactly four keys:
 * name, text, dirty and document_id. It also checks document_id on its own. Rows cover drafts,
 * CRLF conversion, a lone CR and a path with no file name. The expected ids are fixed strings,
 * compared exactly as written.
 */
#include "host/documents/opened_document.h"

#include <gtest/gtest.h>

namespace quorvello::documents {
namespace {

using nlohmann::json;

struct ReplyCase {
    const char *label;
    Session session;
    json expected;
};

void PrintTo(const ReplyCase &row, std::ostream *out) {
    *out << row.label;
}

class DocumentReply : public ::testing::TestWithParam<ReplyCase> {};

// Comparing whole JSON objects fails on any extra or missing key as well as on a wrong value.
TEST_P(DocumentReply, BuildsExactlyTheFourKeys) {
    EXPECT_EQ(opened_document(GetParam().session), GetParam().expected);
}

// The id for "/home/user/notes.md"; every row with that path expects it.
const std::string kNotesId = "f20f98cdc1268907cba771722ac63bab0ac9131665e3cb7045d6b7231eb9d56c";

// Dirty follows text against disk bytes, not the file itself: "lone_cr_kept" has disk bytes "x",
// so it is dirty. Only a CR followed by LF becomes LF. The root path has no file name, so the name
// falls back to "Untitled.md" while the id is still computed.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentReply,
    ::testing::Values(
        ReplyCase{
            "untitled_draft", Session{},
            json{
                {"name", "Untitled.md"}, {"text", ""}, {"dirty", false}, {"document_id", nullptr}}},
        ReplyCase{"untitled_with_text", Session{"hello", "", std::nullopt},
                  json{{"name", "Untitled.md"},
                       {"text", "hello"},
                       {"dirty", true},
                       {"document_id", nullptr}}},
        ReplyCase{"crlf_file_clean", Session{"a\r\nb\r\n", "a\r\nb\r\n", "/home/user/notes.md"},
                  json{{"name", "notes.md"},
                       {"text", "a\nb\n"},
                       {"dirty", false},
                       {"document_id", kNotesId}}},
        ReplyCase{"lone_cr_kept", Session{"a\rb\r\n", "x", "/home/user/notes.md"},
                  json{{"name", "notes.md"},
                       {"text", "a\rb\n"},
                       {"dirty", true},
                       {"document_id", kNotesId}}},
        ReplyCase{"root_path_has_no_name", Session{"", "", "/"},
                  json{{"name", "Untitled.md"},
                       {"text", ""},
                       {"dirty", false},
                       {"document_id",
                        "8a5edab282632443219e051e4ade2d1d5bbc671c781051bf1437897cbdfea0f1"}}}),
    [](const auto &row) { return std::string(row.param.label); });

// The id for this path must match the fixed constant and be 64 characters long.
TEST(DocumentId, IsLowerCaseSha256OfThePathText) {
    EXPECT_EQ(document_id("/home/user/notes.md"), kNotesId);
    EXPECT_EQ(document_id("/home/user/notes.md").size(), 64U);
}

TEST(DocumentId, InvalidUtf8InThePathIsReplacedBeforeHashing) {
    // The 0xFF byte makes the path invalid UTF-8; the reply's name shows it replaced by three
    // bytes, and dump must not throw.
    const std::filesystem::path odd("/home/user/a\xFF"
                                    "b.md");
    EXPECT_EQ(document_id(odd), "ae2e70450d83893fe79225b2d23c17bf9ebb880da7a304fd9d834e7bca72dae4");
    // The reply must stay serialisable even for such a name.
    const json reply = opened_document(Session{"", "", odd});
    EXPECT_EQ(reply["name"], "a\xEF\xBF\xBD"
                             "b.md");
    EXPECT_NO_THROW((void)reply.dump());
}

} // namespace
} // namespace quorvello::documents

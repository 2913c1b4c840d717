#include "host/images/document_link.h"

#include <gtest/gtest.h>

namespace quorvello::host::images {
namespace {

constexpr const char *kInvalid = "This document link is invalid.";
constexpr const char *kNotWeb = "Only HTTP and HTTPS document links can be opened.";

struct LinkCase {
    std::string url;
    std::string expected; // the serialised URL, or the error sentence
    bool accepted;
};

void PrintTo(const LinkCase &row, std::ostream *out) {
    *out << '"' << row.url << '"';
}

class ChecksDocumentLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ChecksDocumentLinks, OnlyPlainWebAddresses) {
    const auto checked = checked_document_link(GetParam().url);
    if (GetParam().accepted) {
        ASSERT_TRUE(checked.has_value()) << checked.error();
        EXPECT_EQ(*checked, GetParam().expected);
    } else {
        ASSERT_FALSE(checked.has_value()) << *checked;
        EXPECT_EQ(checked.error(), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChecksDocumentLinks,
    ::testing::Values(LinkCase{"https://example.com/a?b=1#c", "https://example.com/a?b=1#c", true},
                      LinkCase{"http://example.com", "http://example.com/", true},
                      LinkCase{"HTTPS://example.com/x", "https://example.com/x", true},
                      LinkCase{"  https://example.com/x  ", "https://example.com/x", true},
                      LinkCase{"https://example.com/a b", "https://example.com/a%20b", true},
                      LinkCase{"https://@example.com/", "https://example.com/", true},
                      LinkCase{"https://example.com:8443/p", "https://example.com:8443/p", true},
                      LinkCase{"javascript:alert(1)", kNotWeb, false},
                      LinkCase{"JavaScript:alert(1)", kNotWeb, false},
                      LinkCase{"file:///etc/passwd", kNotWeb, false},
                      LinkCase{"mailto:someone@example.com", kNotWeb, false},
                      LinkCase{"ftp://example.com/file", kNotWeb, false},
                      LinkCase{"https://user@example.com/", kNotWeb, false},
                      LinkCase{"https://user:secret@example.com/", kNotWeb, false},
                      LinkCase{"https://:secret@example.com/", kNotWeb, false},
                      LinkCase{"https://example.com/\tx", kInvalid, false},
                      LinkCase{"https://example.com/\nx", kInvalid, false},
                      LinkCase{"https://example.com/\x7fx", kInvalid, false},
                      LinkCase{"https://example.com/\xc2\x85x", kInvalid, false},
                      LinkCase{std::string("https://example.com/\0x", 21), kInvalid, false},
                      LinkCase{"https://" + std::string(4'090, 'a'), kInvalid, false},
                      LinkCase{"example.com/page", kInvalid, false},
                      LinkCase{"/relative/path", kInvalid, false},
                      LinkCase{"#heading", kInvalid, false}, LinkCase{"", kInvalid, false},
                      LinkCase{"https://", kInvalid, false}));

TEST(ChecksDocumentLinks, AcceptsExactly4096Bytes) {
    const std::string prefix = "https://example.com/";
    const std::string url = prefix + std::string(4'096 - prefix.size(), 'a');
    ASSERT_EQ(url.size(), 4'096u);
    EXPECT_TRUE(checked_document_link(url).has_value());
}

} // namespace
} // namespace quorvello::host::images

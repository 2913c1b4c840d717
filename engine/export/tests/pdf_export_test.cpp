#include "engine/export/tests/pdf_support.h"

#include <gtest/gtest.h>

namespace quorvello::exports {
namespace {

using pdf_tests::export_pdf;
using pdf_tests::tool_on;

TEST(PdfExport, Smoke) {
    const auto result = export_pdf(
        "# Title\n\nHello **world** 你好 [link](https://example.com/a)\n\n## Sub\n\n- one\n- "
        "two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n### Source page 1\n\n[back](#source-page-1)\n");
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const auto check = tool_on("qpdf --check", result->bytes);
    EXPECT_EQ(check.status, 0) << check.output;
    std::cout << tool_on("pdftotext -layout {} -", result->bytes).output;

    std::cout << tool_on("pdffonts", result->bytes).output;
    std::cout << tool_on("pdfinfo -dests", result->bytes).output;
}

} // namespace
} // namespace quorvello::exports

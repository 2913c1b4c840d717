// Equations in the PDF export drawn by the real typesetter as vectors.
#include "engine/export/export_math.h"
#include "engine/export/pdf_builder.h"
#include "engine/export/tests/pdf_support.h"
#include "engine/math/tests/bundle.h"

#include <gtest/gtest.h>

namespace quorvello::exports {
namespace {

// Built once on first use from the shared math engine and then reused by every test in this file,
// so the typesetter is set up only one time.
const VectorMathFunction &equations() {
    static const VectorMathFunction function = vector_math_function(math::testing::shared_engine());
    return function;
}

// Runs the PDF layout step with a token that is never cancelled. A failure reports its message
// through a non-fatal check and then returns an empty PdfBuild, so the caller's block-count
// assertion stops the test instead of reading a missing value.
PdfBuild build(std::string_view text) {
    const jobs::CancellationToken token;
    const jobs::JobContext job(token, nullptr);
    auto built = build_pdf_document(text, "A4", equations(), job);
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return built ? std::move(*built) : PdfBuild{};
}

TEST(PdfMath, InlineEquationsTakeTheirOwnBlock) {
    // The inline equation is lifted out of its sentence, so "x", the equation and "y" become three
    // blocks with the vector block in the middle.
    const PdfBuild built = build("x $a^2$ y");
    ASSERT_EQ(built.document.blocks.size(), 3u);
    const auto *vector = std::get_if<pdf::VectorBlock>(&built.document.blocks[1].content);
    ASSERT_NE(vector, nullptr);
    EXPECT_NE(vector->svg.find("<svg"), std::string::npos);
    EXPECT_EQ(vector->align, pdf::Align::Left);
    EXPECT_EQ(built.document.blocks[1].margins.top, 2);
    EXPECT_EQ(built.document.blocks[1].margins.bottom, 4);
    EXPECT_EQ(built.warnings,
              (std::vector<std::string>{
                  "Inline equations use separate lines in PDF to preserve their notation."}));
}

TEST(PdfMath, DisplayEquationsAreCentredAndFitTheContentWidth) {
    // Fifty terms, x_{0}+ through x_{49}+, and then 1 make an equation far wider than the page.
    // Its width must come down to 499, while the short integral keeps a natural width under 100.
    std::string wide = "$$";
    for (int i = 0; i < 50; ++i) {
        wide += "x_{" + std::to_string(i) + "}+";
    }
    wide += "1$$\n";
    const PdfBuild built = build("$$\\int_0^1 x\\,dx$$\n\n" + wide);
    ASSERT_EQ(built.document.blocks.size(), 2u);
    const auto &small = std::get<pdf::VectorBlock>(built.document.blocks[0].content);
    EXPECT_EQ(small.align, pdf::Align::Center);
    EXPECT_LT(small.width, 100);
    EXPECT_EQ(built.document.blocks[0].margins.top, 8);
    EXPECT_EQ(built.document.blocks[0].margins.bottom, 12);
    const auto &large = std::get<pdf::VectorBlock>(built.document.blocks[1].content);
    EXPECT_NEAR(large.width, 499, 0.01);
}

TEST(PdfMath, RefusedEquationsStayTex) {
    const PdfBuild built = build("$$\\unknowncommand$$\n");
    ASSERT_EQ(built.document.blocks.size(), 1u);
    const auto &text = std::get<pdf::TextBlock>(built.document.blocks[0].content);
    EXPECT_EQ(text.runs[0].text, "$$\\unknowncommand$$");
    EXPECT_EQ(built.warnings,
              (std::vector<std::string>{"An unsupported equation is kept as TeX source."}));
}

TEST(PdfMath, EquationsAreDrawnAsVectors) {
    const auto result =
        pdf_tests::export_pdf("Area: $\\pi r^2$\n\n$$E = mc^2$$\n", "A4", equations());
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // qpdf exits with status 0 only when the written file passes its structure check; its output
    // is shown if the check fails.
    const auto check = pdf_tests::tool_on("qpdf --check", result->bytes);
    EXPECT_EQ(check.status, 0) << check.output;
    const std::string text = pdf_tests::tool_on("pdftotext {} -", result->bytes).output;
    // No dollar sign in the extracted text means neither equation was left as TeX source.
    EXPECT_EQ(text.find('$'), std::string::npos) << text;
    EXPECT_NE(text.find("Area:"), std::string::npos);
    // Vector paths, no raster picture.
    const std::string images = pdf_tests::tool_on("pdfimages -list", result->bytes).output;
    // The first and last positions of "image" match only when the word occurs at most once in the
    // listing.
    EXPECT_EQ(images.find("image"), images.rfind("image")) << images;
}

} // namespace
} // namespace quorvello::exports

// PNG pages: the PDF export rendered page by page, checked with pngcheck and pdftoppm.
#include "engine/export/image_pages_export.h"
#include "engine/export/tests/pdf_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include <string>
#include <vector>

namespace quorvello::exports {
namespace {

using pdf_tests::font_source;
using pdf_tests::run_tool;
using pdf_tests::TempFile;

// `progress` gathers each sentence the job reports, in the order it was reported.
struct Rendered {
    std::expected<ExportResult, jobs::Error> result;
    std::vector<std::string> progress;
};

// The token is never raised and no equation typesetters are given. Every progress sentence is
// appended to the returned value through the capture by reference.
Rendered render(std::string_view text, std::string_view paper = "A4") {
    Rendered rendered;
    const jobs::CancellationToken token;
    const jobs::JobContext job(
        token, [&](std::string sentence) { rendered.progress.push_back(sentence); });
    const WriterContext context{
        job, paper, OfficeMathFunction(), no_svg_math(), no_vector_math(), font_source()};
    rendered.result = write_image_pages(text, context);
    return rendered;
}

/// A document of `paragraphs` short paragraphs.
std::string paragraphs(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Paragraph number " + std::to_string(i) + "\n\n";
    }
    return text;
}

// Gives 0 both when the PDF export fails and when it reports no page count.
int pdf_pages(std::string_view text) {
    const auto pdf = pdf_tests::export_pdf(text);
    return pdf ? pdf->page_count.value_or(0) : 0;
}

/// The number of paragraphs that fills exactly `pages` pages.
int paragraphs_for(int pages) {
    // Binary search for the largest paragraph count in [1, 2000] whose PDF has at most `pages`
    // pages. Rounding the middle up is needed because the true branch sets `low = middle`. With
    // low 1 and high 2 the middle is 2; rounding down would give 1 and loop forever. The search
    // relies on page count never falling as paragraphs are added. Each probe is a full PDF export,
    // about eleven of them.
    int low = 1;
    int high = 2000;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (pdf_pages(paragraphs(middle)) <= pages) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// One progress sentence is expected per PDF page. The zip must list page-001.png onward in page
// order, every entry stored without compression. The first page's 893×1263 pixels equal A4's
// 595.28×841.89 points scaled by 108/72 = 1.5 and rounded. That is why pdftoppm runs at 108 dpi as
// the reference for every page's size.
TEST(ImagePages, PagesAreNamedInOrderAndMatchPdftoppm) {
    const std::string text = "# Pictures of pages\n\n" + paragraphs(40) + "你好 end\n";
    const Rendered rendered = render(text);
    ASSERT_TRUE(rendered.result.has_value()) << rendered.result.error().message;
    EXPECT_FALSE(rendered.result->page_count.has_value());

    const auto pdf = pdf_tests::export_pdf(text);
    ASSERT_TRUE(pdf.has_value());
    const int pages = pdf->page_count.value_or(0);
    ASSERT_GE(pages, 2);

    std::vector<std::string> expected_progress;
    for (int page = 1; page <= pages; ++page) {
        expected_progress.push_back("Rendering image \xC2\xB7 page " + std::to_string(page) +
                                    " of " + std::to_string(pages));
    }
    EXPECT_EQ(rendered.progress, expected_progress);

    const TempFile archive("pages.zip");
    archive.write(rendered.result->bytes);
    const std::string folder = archive.path() + ".d";
    ASSERT_EQ(run_tool("unzip -q -o '" + archive.path() + "' -d '" + folder + "'").status, 0);
    const std::string listing = run_tool("zipinfo -1 '" + archive.path() + "'").output;
    std::string names;
    for (int page = 1; page <= pages; ++page) {
        char name[32];
        std::snprintf(name, sizeof name, "page-%03d.png\n", page);
        names += name;
    }
    EXPECT_EQ(listing, names);
    const std::string details = run_tool("zipinfo -v '" + archive.path() + "'").output;
    EXPECT_TRUE(std::regex_search(details, std::regex("compression method: +none \\(stored\\)")));
    EXPECT_FALSE(std::regex_search(details, std::regex("compression method: +deflated")));

    const auto check = run_tool("pngcheck '" + folder + "'/page-*.png");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("page-001.png (893x1263, 24-bit RGB, non-interlaced"),
              std::string::npos)
        << check.output;

    const TempFile reference("reference.pdf");
    reference.write(pdf->bytes);
    ASSERT_EQ(
        run_tool("pdftoppm -r 108 -png '" + reference.path() + "' '" + folder + "/peer'").status,
        0);
    for (int page = 1; page <= pages; ++page) {
        char ours[32];
        std::snprintf(ours, sizeof ours, "page-%03d.png", page);
        // Takes pngcheck's "(WIDTHxHEIGHT" text up to the first comma, so two files compare by
        // pixel size alone.
        const auto size_of = [](const std::string &path) {
            const std::string out = run_tool("pngcheck '" + path + "'").output;
            const auto open = out.find('(');
            return out.substr(open, out.find(',', open) - open);
        };
        // pdftoppm pads page numbers with zeros depending on the page count, so grep accepts any
        // leading zeros. The substr call below drops the newline that ls ends its output with.
        const std::string peer_name =
            run_tool("ls '" + folder + "' | grep '^peer-0*" + std::to_string(page) + "\\.png$'")
                .output;
        ASSERT_FALSE(peer_name.empty());
        EXPECT_EQ(size_of(folder + "/" + ours),
                  size_of(folder + "/" + peer_name.substr(0, peer_name.size() - 1)))
            << page;
    }
    // The unzipped and pdftoppm folder is removed by hand once every page is compared.
    run_tool("rm -rf '" + folder + "'");
}

// The fill that gives exactly 30 PDF pages must render, with its last sentence "page 30 of 30".
// One paragraph more must fail with the limit sentence before any page is reported.
TEST(ImagePages, ThirtyPagesRenderAndThirtyOneFail) {
    const int fill = paragraphs_for(30);
    ASSERT_EQ(pdf_pages(paragraphs(fill)), 30);
    const Rendered thirty = render(paragraphs(fill));
    ASSERT_TRUE(thirty.result.has_value()) << thirty.result.error().message;
    EXPECT_EQ(thirty.progress.size(), 30u);
    EXPECT_EQ(thirty.progress.back(), "Rendering image \xC2\xB7 page 30 of 30");

    const Rendered thirty_one = render(paragraphs(fill + 1));
    ASSERT_FALSE(thirty_one.result.has_value());
    EXPECT_EQ(thirty_one.result.error().message, "Image export supports up to 30 pages.");
    EXPECT_TRUE(thirty_one.progress.empty()) << "layout stops before any page is drawn";
}

// 20,000 paragraphs lie far past the limit. Failing within 20 seconds shows that layout stops once
// it passes 30 pages, without laying out the rest.
TEST(ImagePages, LongDocumentsStopAtTheLimitQuickly) {
    const auto start = std::chrono::steady_clock::now();
    const Rendered rendered = render(paragraphs(20'000));
    ASSERT_FALSE(rendered.result.has_value());
    EXPECT_EQ(rendered.result.error().message, "Image export supports up to 30 pages.");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20);
}

// The image export reports the same warning sentence the PDF export gives for italic text.
TEST(ImagePages, WarningsAreThePdfExports) {
    const Rendered rendered = render("*soft*\n");
    ASSERT_TRUE(rendered.result.has_value());
    EXPECT_EQ(rendered.result->warnings,
              (std::vector<std::string>{"Italic emphasis uses the upright PDF font."}));
}

// The token is raised before the call and no progress callback is given; the result must be the
// cancellation error.
TEST(ImagePages, CancelledBeforeRenderingStops) {
    jobs::CancellationToken token;
    token.raise();
    const jobs::JobContext job(token, nullptr);
    const WriterContext context{
        job, "A4", OfficeMathFunction(), no_svg_math(), no_vector_math(), font_source()};
    const auto result = write_image_pages("text", context);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is_cancelled());
}

} // namespace
} // namespace quorvello::exports

// A document exported to PDF and imported again keeps its headings and its source-page
// anchors: the import reads back what the export writes.
#include "engine/export/tests/pdf_support.h"
#include "engine/import/dispatch.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace quorvello::exports {
namespace {

TEST(PdfRoundTrip, HeadingsAndSourcePageAnchorsSurviveExportAndImport) {
    // An imported document's shape: one "Source page" section per page, and a link from the
    // first to the second through its anchor.
    std::string text = "# Annual report\n\n### Source page 1\n\nThe summary comes first. See the "
                       "[detailed results](#source-page-2).\n\n";
    for (int paragraph = 0; paragraph < 40; ++paragraph) {
        text += "Each paragraph of the summary adds a few sentences of ordinary prose, so that "
                "the first section fills its page before the second begins.\n\n";
    }
    text += "### Source page 2\n\n## Detailed results\n\nThe figures of the year.\n";
    const auto pdf = pdf_tests::export_pdf(text);
    ASSERT_TRUE(pdf.has_value()) << pdf.error().message;
    ASSERT_GE(pdf->page_count.value_or(0), 2);

    const imports::ImportSource source{.name = "report.pdf",
                                       .kind = "pdf",
                                       .text = std::nullopt,
                                       .bytes = pdf->bytes,
                                       .error = std::nullopt};
    const auto markdown = imports::import_source(source, {});
    ASSERT_TRUE(markdown.has_value()) << markdown.error().message;
    for (const char *kept :
         {"### Source page 1", "### Source page 2", "# Annual report", "# Detailed results"}) {
        EXPECT_NE(markdown->find(kept), std::string::npos) << kept << "\n" << *markdown;
    }
    // The link leads to the PDF page that holds the section it pointed at.
    std::smatch link;
    ASSERT_TRUE(std::regex_search(*markdown, link, std::regex(R"(\(#source-page-(\d+)\))")))
        << *markdown;
    const int page = std::stoi(link[1]);
    const std::size_t section = markdown->find("### Source page " + std::to_string(page) + "\n");
    ASSERT_NE(section, std::string::npos) << page;
    const std::size_t next =
        markdown->find("### Source page " + std::to_string(page + 1) + "\n", section);
    const std::size_t results = markdown->find("Detailed results", section);
    EXPECT_TRUE(results != std::string::npos && results < next) << page << "\n" << *markdown;
}

} // namespace
} // namespace quorvello::exports

/*
 * Checks the text of the JSON run report and the timestamp format it uses. One test compares
 * report_json with the exact expected output, and the other passes fixed instants to iso_time.
 */
#include "cli/convert/convert_report.h"

#include <gtest/gtest.h>

namespace quorvello::convert {
namespace {

TEST(ConvertReport, IsTheConvertersReportWithTwoSpaceIndentation) {
    std::vector<ConvertedItem> items(2);
    items[0] = ConvertedItem{.name = "a.docx",
                             .source_index = 0,
                             .format = "pdf",
                             .status = "Completed",
                             .time = "2026-12-15T08:00:00.000Z",
                             .message = "Converted with simplified formatting.",
                             .path = "/out/a-converted.pdf",
                             .bytes = 1536,
                             .page_count = 2};
    // The quotes in the name must come out escaped. A failed item sets no path, bytes or page
    // count, so those keys are absent from its object.
    items[1] = ConvertedItem{.name = "b \"x\".txt",
                             .source_index = 1,
                             .format = "md",
                             .status = "Failed",
                             .time = "2026-12-15T08:00:01.000Z",
                             .message = "Choose a UTF-8 text file."};
    // Keys keep the order shown rather than alphabetical order, and each level indents by two
    // spaces.
    EXPECT_EQ(report_json(items, "2026-12-15T08:01:00.000Z"),
              R"({
  "version": 1,
  "createdAt": "2026-12-15T08:01:00.000Z",
  "mapping": "Text/table conversion with simplified layout; review OCR results.",
  "items": [
    {
      "name": "a.docx",
      "sourceIndex": 0,
      "format": "pdf",
      "status": "Completed",
      "time": "2026-12-15T08:00:00.000Z",
      "message": "Converted with simplified formatting.",
      "path": "/out/a-converted.pdf",
      "bytes": 1536,
      "pageCount": 2
    },
    {
      "name": "b \"x\".txt",
      "sourceIndex": 1,
      "format": "md",
      "status": "Failed",
      "time": "2026-12-15T08:00:01.000Z",
      "message": "Choose a UTF-8 text file."
    }
  ]
})");
    // With no items, the array is written as [] on one line.
    EXPECT_EQ(report_json({}, "t"), "{\n  \"version\": 1,\n  \"createdAt\": \"t\",\n  \"mapping\": "
                                    "\"Text/table conversion with simplified layout; review OCR "
                                    "results.\",\n  \"items\": []\n}");
}

TEST(ConvertReport, TimesAreUtcWithMilliseconds) {
    using namespace std::chrono;
    // The epoch; a value whose millisecond part is 7 and must be padded to "007"; and a leap day
    // with 999 milliseconds.
    const std::vector<std::pair<system_clock::time_point, std::string>> cases{
        {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {system_clock::time_point{milliseconds(1'797'321'600'007)}, "2026-12-15T08:00:00.007Z"},
        {system_clock::time_point{milliseconds(951'782'400'999)}, "2000-02-29T00:00:00.999Z"},
    };
    for (const auto &[time, expected] : cases) {
        EXPECT_EQ(iso_time(time), expected);
    }
}

} // namespace
} // namespace quorvello::convert

// The export task's image preparation: relative pictures inlined through the caller's reader
// for every format but md, the preflight notes computed on the prepared text, and a reader
// failure reported as the export's failure.
#include "engine/export/export_format.h"
#include "engine/export/tests/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quorvello::exports {
namespace {

using pictures::Bytes;
using pictures::grey_png;

constexpr std::string_view kUnavailableNote =
    "Unavailable images are represented by captions. Insert them in Writer to embed them.";

/// A reader over fixed files, recording what it was asked for.
struct Folder {
    std::map<std::string, Bytes> files;
    std::vector<std::vector<std::string>> requests;

    render::WriterImageReader reader() {
        return [this](const std::vector<std::string> &sources)
                   -> std::expected<std::vector<render::WriterImageAnswer>, render::Error> {
            requests.push_back(sources);
            std::vector<render::WriterImageAnswer> answers;
            for (const std::string &source : sources) {
                const auto found = files.find(source);
                if (found == files.end()) {
                    answers.emplace_back(source, std::nullopt);
                } else {
                    answers.emplace_back(source,
                                         std::string(found->second.begin(), found->second.end()));
                }
            }
            return answers;
        };
    }
};

std::string text_of(const ExportResult &result) {
    return std::string(result.bytes.begin(), result.bytes.end());
}

bool has(const std::vector<std::string> &warnings, std::string_view note) {
    return std::find(warnings.begin(), warnings.end(), note) != warnings.end();
}

TEST(ExportTask, HtmlEmbedsARelativePicture) {
    Folder folder;
    folder.files["img/chart one.png"] = grey_png(4, 3);
    ExportOptions options;
    options.read_images = folder.reader();
    auto result = export_source("# Report\n\n![Chart](img/chart%20one.png)\n", "html", options);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const std::string expected_url = pictures::png_data_url(grey_png(4, 3));
    EXPECT_NE(text_of(*result).find("<img src=\"" + expected_url + "\" alt=\"Chart\">"),
              std::string::npos);
    ASSERT_EQ(folder.requests.size(), 1U);
    EXPECT_EQ(folder.requests[0], std::vector<std::string>{"img/chart one.png"});
}

TEST(ExportTask, MarkdownKeepsRelativePicturesAndNeverReads) {
    Folder folder;
    folder.files["a.png"] = grey_png(2, 2);
    ExportOptions options;
    options.read_images = folder.reader();
    const std::string text = "![a](a.png) and $x$\n";
    auto result = export_source(text, "md", options);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(text_of(*result), text);
    EXPECT_TRUE(result->warnings.empty());
    EXPECT_TRUE(folder.requests.empty());
}

struct PreparedCase {
    std::string format;
    /// Whether the picture is found by the reader.
    bool readable;
    bool unavailable_note;
};

class ExportTaskNotes : public ::testing::TestWithParam<PreparedCase> {};

TEST_P(ExportTaskNotes, ComeFromThePreparedText) {
    Folder folder;
    if (GetParam().readable) {
        folder.files["pic.png"] = grey_png(2, 2);
    }
    ExportOptions options;
    options.read_images = folder.reader();
    auto result = export_source("Intro\n\n![pic](pic.png)\n", GetParam().format, options);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(has(result->warnings, kUnavailableNote), GetParam().unavailable_note);
    EXPECT_EQ(folder.requests.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExportTaskNotes,
    ::testing::Values(PreparedCase{"docx", false, true}, PreparedCase{"docx", true, false},
                      PreparedCase{"html", false, false}, PreparedCase{"txt", true, false},
                      PreparedCase{"xlsx", true, false}, PreparedCase{"pptx", false, false}));

TEST(ExportTask, UnreadablePictureStaysAsWrittenInHtml) {
    Folder folder;
    ExportOptions options;
    options.read_images = folder.reader();
    auto result = export_source("![pic](missing.png)", "html", options);
    ASSERT_TRUE(result.has_value());
    EXPECT_NE(text_of(*result).find("[Image: pic \xE2\x80\x94 missing.png]"), std::string::npos);
}

TEST(ExportTask, DamagedPictureIsSkippedNotFatal) {
    Folder folder;
    Bytes damaged = grey_png(2, 2);
    damaged.resize(12);
    folder.files["bad.png"] = damaged;
    folder.files["good.png"] = grey_png(2, 2);
    ExportOptions options;
    options.read_images = folder.reader();
    auto result = export_source("![bad](bad.png) ![good](good.png)", "html", options);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const std::string html = text_of(*result);
    EXPECT_NE(html.find("[Image: bad \xE2\x80\x94 bad.png]"), std::string::npos);
    EXPECT_NE(html.find("alt=\"good\""), std::string::npos);
}

TEST(ExportTask, ReaderFailureFailsTheExportWithItsSentence) {
    ExportOptions options;
    options.read_images = [](const std::vector<std::string> &)
        -> std::expected<std::vector<render::WriterImageAnswer>, render::Error> {
        return std::unexpected(render::Error::failure("Open the document's folder again."));
    };
    auto result = export_source("![a](a.png)", "docx", options);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Open the document's folder again.");
}

TEST(ExportTask, AsksForTheFirstSixteenDistinctPicturesOnly) {
    Folder folder;
    std::string text;
    for (int i = 0; i < 17; ++i) {
        text += "![p](p" + std::to_string(i) + ".png) ![again](p" + std::to_string(i) + ".png)\n";
    }
    ExportOptions options;
    options.read_images = folder.reader();
    ASSERT_TRUE(export_source(text, "txt", options).has_value());
    ASSERT_EQ(folder.requests.size(), 1U);
    EXPECT_EQ(folder.requests[0].size(), 16U);
    EXPECT_EQ(folder.requests[0].back(), "p15.png");
}

TEST(ExportTask, TextWithoutPicturesNeverReads) {
    Folder folder;
    ExportOptions options;
    options.read_images = folder.reader();
    ASSERT_TRUE(export_source("# Plain\n\n[link](a.png)", "html", options).has_value());
    EXPECT_TRUE(folder.requests.empty());
}

TEST(ExportTask, FormatTableInTheDialogOrder) {
    std::vector<std::string> formats;
    for (const ExportFormat &entry : export_formats()) {
        formats.emplace_back(entry.format);
        // PNG pages are a ZIP archive; every other format is its own extension.
        EXPECT_EQ(entry.extension, entry.format == "images" ? "zip" : entry.format);
    }
    EXPECT_EQ(formats, (std::vector<std::string>{"pdf", "docx", "txt", "html", "md", "xlsx", "pptx",
                                                 "images"}));
}

} // namespace
} // namespace quorvello::exports

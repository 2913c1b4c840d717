/*
 * Drives the export, output and PDF preview commands through one real dispatcher on a two-worker
 * pool, with fresh host state, a scripted save dialog and a temporary folder for each test. A PDF
 * is kept either by running `export_prepare` on Markdown or by storing bytes from the drawing
 * helper straight into the prepared exports; `pdf_preview_open` turns the kept `result` into a
 * preview id that `pdf_preview_page`, `pdf_review` and `pdf_preview_close` take. Progress events
 * reach the test through the context's `emit_event` hook, so a test can wait until a review has
 * really started before it closes or cancels. Two tests shell out to qpdf and pdftotext, which
 * must be on the path.
 */
#include "engine/export/pdf_fonts.h"
#include "engine/export/tests/build_pdf_fonts.h"
#include "engine/pdf/page_material.h"
#include "engine/pdf/tests/drawn_pdf.h"
#include "engine/review/normalized_text.h"
#include "engine/text/base64.h"
#include "host/channel/dispatcher.h"
#include "host/commands/command_context.h"
#include "platform/scripted_dialogs.h"
#include "platform/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quorvello::host::commands {
namespace {

using channel::CommandResult;
using nlohmann::json;

/// The PDF font of this build, as the app installs it from its asset table.
void install_build_pdf_fonts() {
    // A function-local static runs its initializer once per process, so the fonts are installed
    // once although every fixture constructor calls this.
    static const bool installed = [] {
        exports::install_pdf_fonts(exports::build_pdf_font_files);
        return true;
    }();
    (void)installed;
}

// Byte arguments travel as an object whose `$bytes` member holds the base64 text, the same form
// the tests pass for `text`.
json bytes_argument(std::string_view bytes) {
    return {{"$bytes", text::encode_base64(bytes)}};
}

/// The conversion, output and preview commands behind the real dispatcher, as the app has them.
class PdfPreviewCommands : public ::testing::Test {
protected:
    // Members initialize in declaration order, so `m_state` and `m_dialogs` exist before
    // `m_context` refers to them, and `m_context` and `m_pool` exist before `make_dispatcher` uses
    // them.
    PdfPreviewCommands()
        : m_context{.state = m_state,
                    .dialogs = m_dialogs,
                    .close_app = [] {},
                    .emit_event =
                        [this](std::string_view, const json &payload) {
                            std::lock_guard lock(m_progress_mutex);
                            // Only the first event of the watched job fulfils the promise; the
                            // reset keeps later events from setting the value a second time, which
                            // would throw.
                            if (m_first_progress && payload.at("job") == m_watched_job) {
                                m_first_progress->set_value(payload.at("text"));
                                m_first_progress.reset();
                            }
                        }},
          m_dispatcher(make_dispatcher()) {
        install_build_pdf_fonts();
    }

    std::future<CommandResult> start(std::string_view name, const json &arguments) {
        // The promise lives in a shared pointer because the callback may run on a worker thread
        // after `start` returns; the caller keeps only the future.
        auto answer = std::make_shared<std::promise<CommandResult>>();
        auto future = answer->get_future();
        m_dispatcher.dispatch(name, arguments, [answer](CommandResult result) {
            answer->set_value(std::move(result));
        });
        return future;
    }

    CommandResult call(std::string_view name, const json &arguments) {
        // Blocks until the dispatcher delivers the answer to the callback.
        return start(name, arguments).get();
    }

    /// Exports `text` as a kept PDF and answers its facts.
    json prepare_pdf(std::string_view text) {
        const CommandResult prepared =
            call("export_prepare", {{"job", "prepare"}, {"text", text}, {"format", "pdf"}});
        EXPECT_TRUE(prepared.has_value()) << prepared.error();
        // On failure the test is already marked failed, and null is returned so the caller's own
        // assertions report what follows.
        return prepared.value_or(json());
    }

    /// Keeps `bytes` as if a PDF export had made them.
    std::string keep_pdf(std::vector<std::uint8_t> bytes) {
        // The id that `keep` answers is the `result` the preview commands open, exactly as for a
        // real export.
        return m_state.prepared_exports
            .with([&](PreparedExports &prepared) {
                return prepared.keep({"pdf", std::move(bytes)});
            })
            .value();
    }

    /// Answers the first progress sentence of the job `job`.
    std::future<std::string> first_progress(std::string job) {
        // The promise must exist before the review starts, or its first event could arrive while
        // nothing is watching.
        std::lock_guard lock(m_progress_mutex);
        m_watched_job = std::move(job);
        m_first_progress.emplace();
        return m_first_progress->get_future();
    }

    // Guards the watched job and its promise, which the test thread sets and the `emit_event`
    // callback reads on a worker thread.
    std::mutex m_progress_mutex;
    std::string m_watched_job;
    std::optional<std::promise<std::string>> m_first_progress;
    HostState m_state;
    platform::testing::TempFolder m_folder;
    /// One save dialog, answered with `saved-export.pdf` in the test's folder.
    platform::ScriptedDialogs m_dialogs{
        {platform::ScriptedAnswer{platform::DialogKind::Save, std::vector<std::filesystem::path>{
                                                                  m_folder / "saved-export.pdf"}}}};
    CommandContext m_context;
    // Two workers; the review tests send close and cancel while a review is still running.
    channel::WorkerPool m_pool{2};
    channel::Dispatcher m_dispatcher;

private:
    // One table holds the conversion, output and preview commands together; `value()` turns a
    // failed `create` into a failed fixture.
    channel::Dispatcher make_dispatcher() {
        std::vector<channel::Command> table = conversion_commands(m_context);
        for (auto group : {output_commands, pdf_preview_commands}) {
            for (channel::Command &command : group(m_context)) {
                table.push_back(std::move(command));
            }
        }
        return channel::Dispatcher::create(std::move(table), m_pool, &m_state.conversions).value();
    }
};

/// Three pages of a document with a table, links and headings.
std::string three_page_document() {
    // The two links (one https, one mailto) are what the review test expects as two external links
    // on one page.
    std::string text = "# Quarterly notes\n\nSee [the site](https://example.org/notes) and "
                       "[mail us](mailto:team@example.org).\n\n| Item | Count |\n|---|---|\n"
                       "| Apples | 3 |\n| Pears | 5 |\n\n";
    // Ninety paragraphs of about eighty characters push the export past the three pages the first
    // test asserts.
    for (int index = 0; index < 90; ++index) {
        text += "Paragraph " + std::to_string(index) +
                " of the notes, long enough to fill a line of the page with ordinary words.\n\n";
    }
    return text;
}

TEST_F(PdfPreviewCommands, ShowsPagesAsPngAtThePreviewScale) {
    const json prepared = prepare_pdf(three_page_document());
    const int pages = prepared.at("pageCount").get<int>();
    ASSERT_GE(pages, 3);
    const CommandResult opened = call("pdf_preview_open", {{"result", prepared.at("result")}});
    ASSERT_TRUE(opened.has_value()) << opened.error();
    ASSERT_EQ(opened->at("pages").size(), static_cast<std::size_t>(pages));
    const double width = opened->at("pages")[0].at("width").get<double>();
    const double height = opened->at("pages")[0].at("height").get<double>();
    // A4 in points.
    EXPECT_NEAR(width, 595.28, 0.5);
    EXPECT_NEAR(height, 841.89, 0.5);
    const std::string preview = opened->at("preview").get<std::string>();

    // Pages are asked out of order (first, last, second).
    for (int page : {1, pages, 2}) {
        const CommandResult shown =
            call("pdf_preview_page", {{"preview", preview}, {"page", page}});
        ASSERT_TRUE(shown.has_value()) << shown.error();
        EXPECT_EQ(shown->at("page"), page);
        // For A4, 1200 / 595.28 ≈ 2.02 and 1600 / 841.89 ≈ 1.90, so the cap of 1.5 wins: 893 by
        // 1263 pixels after rounding up.
        const double scale = std::min({1.5, 1200 / width, 1600 / height});
        EXPECT_EQ(shown->at("width"), static_cast<int>(std::ceil(width * scale)));
        EXPECT_EQ(shown->at("height"), static_cast<int>(std::ceil(height * scale)));
        const auto &png = shown->at("png").get_binary();
        ASSERT_GT(png.size(), 8u);
        // The PNG signature's first four bytes.
        EXPECT_EQ(std::string(png.begin(), png.begin() + 4), "\x89PNG");
    }
    // Page numbers are 1-based, so 0 and one past the last are both outside.
    for (int page : {0, pages + 1}) {
        const CommandResult outside =
            call("pdf_preview_page", {{"preview", preview}, {"page", page}});
        ASSERT_FALSE(outside.has_value());
        EXPECT_EQ(outside.error(), "Choose a page of this PDF.");
    }
    // Closing answers null; afterwards the same id is refused as gone.
    EXPECT_EQ(call("pdf_preview_close", {{"preview", preview}}).value(), nullptr);
    const CommandResult closed = call("pdf_preview_page", {{"preview", preview}, {"page", 1}});
    ASSERT_FALSE(closed.has_value());
    EXPECT_EQ(closed.error(), "This PDF preview is no longer available.");
}

TEST_F(PdfPreviewCommands, ReviewsTheShownPdfAgainstItsSource) {
    const std::string text = three_page_document();
    const json prepared = prepare_pdf(text);
    const CommandResult opened = call("pdf_preview_open", {{"result", prepared.at("result")}});
    ASSERT_TRUE(opened.has_value()) << opened.error();
    // The review compares the shown PDF with the same Markdown it was exported from, sent as
    // bytes.
    const CommandResult review = call(
        "pdf_review",
        {{"job", "review"}, {"preview", opened->at("preview")}, {"text", bytes_argument(text)}});
    ASSERT_TRUE(review.has_value()) << review.error();
    EXPECT_EQ(review->at("totalPages"), prepared.at("pageCount"));
    EXPECT_EQ(review->at("checkedPages"), prepared.at("pageCount"));
    EXPECT_EQ(review->at("limited"), false);
    EXPECT_EQ(review->at("headingChecks"), true);
    // Both links of the source are expected, and all on one page.
    EXPECT_EQ(review->at("expectedExternalLinks"), 2);
    EXPECT_EQ(review->at("externalLinks"), 2);
    EXPECT_EQ(review->at("pagesWithExternalLinks"), 1);
    EXPECT_EQ(review->at("linkReviewLimited"), false);
    EXPECT_TRUE(review->at("issues").empty()) << review->dump();
    const json &content = review->at("content");
    EXPECT_EQ(content.at("status"), "complete") << content.dump();
    EXPECT_EQ(content.at("notLocated"), 0) << content.dump();
    EXPECT_EQ(content.at("found"), content.at("examined"));
    // The bound is the paragraph count of `three_page_document`.
    EXPECT_GT(content.at("examined").get<int>(), 90);
    EXPECT_EQ(content.at("flow").at("possibleOrderChanges"), 0);
    EXPECT_EQ(content.at("flow").at("complete"), true);
}

TEST_F(PdfPreviewCommands, SavingThePreviewedExportWritesTheShownBytes) {
    const json prepared = prepare_pdf("# Saved\n\nOnce.\n");
    const std::string result = prepared.at("result").get<std::string>();
    const CommandResult opened = call("pdf_preview_open", {{"result", result}});
    ASSERT_TRUE(opened.has_value());
    // The fixture's only scripted dialog answers the save with this path, so the file lands there
    // whatever `name` is.
    const auto target = m_folder / "saved-export.pdf";
    const CommandResult saved =
        call("save_prepared_export", {{"result", result}, {"name", "x.md"}});
    ASSERT_TRUE(saved.has_value()) << saved.error();
    // The kept export is looked up again so the file can be compared with exactly the bytes the
    // preview showed.
    const auto kept =
        m_state.prepared_exports.with([&](const PreparedExports &all) { return all.find(result); });
    std::FILE *file = std::fopen(target.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The buffer is 16 bytes larger than expected and then trimmed to what `fread` read, so a
    // longer file shows up as a mismatch.
    std::vector<std::uint8_t> written(kept.value()->bytes.size() + 16);
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    EXPECT_EQ(written, kept.value()->bytes);
}

TEST_F(PdfPreviewCommands, AnUnreadableOrEncryptedPdfIsRefusedWithItsSentence) {
    // A PDF header followed by one stray byte, with no readable structure after it.
    const std::string broken = keep_pdf({'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'x'});
    const CommandResult unreadable = call("pdf_preview_open", {{"result", broken}});
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_EQ(unreadable.error(), "This PDF could not be read.");

    // An encrypted copy of a PDF of ours, made by qpdf.
    platform::testing::TempFolder folder;
    const auto plain = folder.path() / "plain.pdf";
    const auto locked = folder.path() / "locked.pdf";
    {
        pdf::testing::DrawnPage page;
        page.texts.push_back({72, 100, 12, "Secret"});
        const auto bytes = pdf::testing::draw_pdf({page});
        std::FILE *file = std::fopen(plain.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    // The paths are single-quoted for the shell; qpdf writes the locked copy with user and owner
    // passwords and a 256-bit key.
    const std::string command =
        "qpdf --encrypt user owner 256 -- '" + plain.string() + "' '" + locked.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Reads at most 1 MiB, then trims to the bytes actually read.
    std::vector<std::uint8_t> encrypted(1 << 20);
    std::FILE *file = std::fopen(locked.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    encrypted.resize(std::fread(encrypted.data(), 1, encrypted.size(), file));
    std::fclose(file);
    const CommandResult refused = call("pdf_preview_open", {{"result", keep_pdf(encrypted)}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Password-protected PDFs are not supported.");

    // An id that was never kept gets the sentence for a vanished export, not the one for an
    // unreadable PDF.
    const CommandResult gone = call("pdf_preview_open", {{"result", "never-kept"}});
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), "This export is no longer available. Export again.");
}

TEST_F(PdfPreviewCommands, AReviewKeepsItsPdfWhenThePreviewCloses) {
    // Forty one-line pages, so the review is still going when the close is sent.
    std::vector<pdf::testing::DrawnPage> pages;
    for (int page = 1; page <= 40; ++page) {
        pdf::testing::DrawnPage drawn;
        drawn.texts.push_back({72, 100, 12, "Page " + std::to_string(page)});
        pages.push_back(drawn);
    }
    const std::string result = keep_pdf(pdf::testing::draw_pdf(pages));
    const CommandResult opened = call("pdf_preview_open", {{"result", result}});
    ASSERT_TRUE(opened.has_value());
    // A review running when its preview closes stops at its next page; it holds the PDF until
    // then, so nothing is freed under it.
    auto progress = first_progress("held");
    auto running = start("pdf_review", {{"job", "held"},
                                        {"preview", opened->at("preview")},
                                        {"text", bytes_argument("Page 1\n")}});
    // Waits for the first progress event of the job, so the close is sent only after the review
    // has begun.
    EXPECT_EQ(progress.get(), "Checking PDF layout \xC2\xB7 page 1 of 40");
    EXPECT_EQ(call("pdf_preview_close", {{"preview", opened->at("preview")}}).value(), nullptr);
    // The review runs on its own thread and may pass its last page before the close arrives;
    // either way it ends on the PDF it held.
    const CommandResult ended = running.get();
    // The review either finished first, with an answer, or stopped at a page after the close; no
    // other error is accepted.
    if (!ended.has_value()) {
        EXPECT_EQ(ended.error(), "Conversion cancelled.");
    }
    // A review asked for after the close is refused.
    const CommandResult refused = call("pdf_review", {{"job", "late"},
                                                      {"preview", opened->at("preview")},
                                                      {"text", bytes_argument("Page 1\n")}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "This PDF preview is no longer available.");
}

TEST_F(PdfPreviewCommands, CancelStopsAReview) {
    std::vector<pdf::testing::DrawnPage> pages;
    // Sixty pages give the cancel time to land before the review reaches the last one.
    for (int page = 1; page <= 60; ++page) {
        pdf::testing::DrawnPage drawn;
        drawn.texts.push_back({72, 100, 12, "Page " + std::to_string(page)});
        pages.push_back(drawn);
    }
    const CommandResult opened =
        call("pdf_preview_open", {{"result", keep_pdf(pdf::testing::draw_pdf(pages))}});
    ASSERT_TRUE(opened.has_value());
    auto running = start("pdf_review", {{"job", "stopped"},
                                        {"preview", opened->at("preview")},
                                        {"text", bytes_argument("Page 1\n")}});
    // `cancel_conversion` finds the running review by its job name and answers true.
    EXPECT_EQ(call("cancel_conversion", {{"job", "stopped"}}).value(), true);
    const CommandResult ended = running.get();
    ASSERT_FALSE(ended.has_value());
    EXPECT_EQ(ended.error(), "Conversion cancelled.");
}

TEST_F(PdfPreviewCommands, TextMovedPastTheEdgeOfACraftedPdfIsFlagged) {
    // The second run starts 540 points from the left, so its 34 characters at 12 points run past
    // the right edge; the second page has only a short line and must raise nothing.
    pdf::testing::DrawnPage page;
    page.texts.push_back({72, 100, 12, "Inside the page"});
    page.texts.push_back({540, 200, 12, "This line runs past the right edge"});
    pdf::testing::DrawnPage clean;
    clean.texts.push_back({72, 100, 12, "A clean page"});
    const CommandResult opened =
        call("pdf_preview_open", {{"result", keep_pdf(pdf::testing::draw_pdf({page, clean}))}});
    ASSERT_TRUE(opened.has_value()) << opened.error();
    const CommandResult review =
        call("pdf_review", {{"job", "edge"},
                            {"preview", opened->at("preview")},
                            {"text", bytes_argument("Inside the page\n\nA clean page\n")}});
    ASSERT_TRUE(review.has_value()) << review.error();
    // Exactly one issue, on page 1; the clean page adds none.
    const json expected = json::array(
        {{{"page", 1},
          {"kind", "page-edge"},
          {"message", "Text may extend beyond the page. Review clipping before saving."}}});
    EXPECT_EQ(review->at("issues"), expected);
}

/// The words pdftotext finds on page 1, with their boxes (points, origin top-left).
struct PopplerWord {
    // Coordinates are as pdftotext writes them, in points from the top-left corner.
    std::string text;
    double x_min, y_min, x_max, y_max;
};

std::vector<PopplerWord> pdftotext_words(const std::filesystem::path &pdf) {
    // `-bbox-layout` writes an HTML file with a box for each word; only page 1 is extracted, into
    // the PDF's folder.
    const auto html = pdf.parent_path() / "words.html";
    const std::string command =
        "pdftotext -f 1 -l 1 -bbox-layout '" + pdf.string() + "' '" + html.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(html);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    // Captures the four box coordinates and the text of each word element, in the attribute order
    // pdftotext writes them.
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<PopplerWord> words;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), word);
         it != std::sregex_iterator(); ++it) {
        // Group 5 is the word's text; groups 1 to 4 are its box.
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                         std::stod((*it)[4])});
    }
    return words;
}

TEST_F(PdfPreviewCommands, TheBoxesTheReviewReadsAgreeWithPdftotext) {
    const json prepared = prepare_pdf(three_page_document());
    // The kept export is written to disk so pdftotext reads the very bytes the review would.
    const auto kept = m_state.prepared_exports.with([&](const PreparedExports &all) {
        return all.find(prepared.at("result").get<std::string>());
    });
    ASSERT_TRUE(kept.has_value() && *kept != nullptr);
    platform::testing::TempFolder folder;
    const auto path = folder.path() / "ours.pdf";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>((*kept)->bytes.data()),
                  static_cast<std::streamsize>((*kept)->bytes.size()));
    }
    const std::vector<PopplerWord> words = pdftotext_words(path);
    // Page 1 of the three-page document yields more than 50 words, so the loop below checks a real
    // sample.
    ASSERT_GT(words.size(), 50u);
    auto document = pdf::PdfDocument::load((*kept)->bytes);
    ASSERT_TRUE(document.has_value());
    const auto material = pdf::collect_page_material(*document, 1, pdf::PathFills::Include,
                                                     pdf::MaterialLimits{}, nullptr);
    ASSERT_TRUE(material.has_value()) << material.error().message;
    // Every word pdftotext sees is covered, within a point across, by the runs of ours on its
    // line that it overlaps (a ligature may end a run of ours), and their text holds the word.
    for (const PopplerWord &word : words) {
        std::vector<const pdf::TextBox *> covering;
        for (const pdf::TextBox &box : material->texts) {
            // Vertical overlap with one point of slack; horizontally a box must overlap the word
            // by more than half a point, so a neighbour ending at 129.6 does not cover a word
            // starting at 130.
            if (word.y_min < box.bottom() + 1 && word.y_max > box.y - 1 &&
                box.right() > word.x_min + 0.5 && box.x < word.x_max - 0.5) {
                covering.push_back(&box);
            }
        }
        // Sorted left to right so the concatenated text reads in line order.
        std::ranges::sort(covering, {}, &pdf::TextBox::x);
        std::string text;
        for (const pdf::TextBox *box : covering) {
            text += box->text;
        }
        ASSERT_FALSE(covering.empty()) << word.text << " at " << word.x_min << "," << word.y_min;
        // The leftmost run may start at most one point right of the word, and the rightmost may
        // end at most one point short of it.
        EXPECT_LE(covering.front()->x, word.x_min + 1) << word.text;
        EXPECT_GE(covering.back()->right(), word.x_max - 1) << word.text;
        // Both sides go through `review::normalized_text` before the search, so the word is
        // compared as the review itself compares text.
        EXPECT_NE(review::normalized_text(text).find(review::normalized_text(word.text)),
                  std::string::npos)
            << word.text << " in " << text;
    }
}

} // namespace
} // namespace quorvello::host::commands

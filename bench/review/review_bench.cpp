// Times one preview page (render at the preview's scale and PNG encoding) against
// `pdftoppm -png -f n -l n` at the same resolution on the same PDF, taking turns in one run; the
// layout review of a 60-page PDF of ours; and the content comparison of 1,000 fragments against
// 512 KiB of text. Run by hand: build/bench/review/pdf_review_bench [runs]
#include "bench/files.h"
#include "bench/realistic_document.h"
#include "bench/timing.h"
#include "engine/export/export_format.h"
#include "engine/export/tests/build_pdf_fonts.h"
#include "engine/ocr/png_encode.h"
#include "engine/pdf/page_render.h"
#include "engine/review/content_comparison.h"
#include "engine/review/layout_review.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quorvello;

namespace {

// Export options that take their PDF fonts from build_pdf_font_files, used for every export in
// this benchmark.
exports::ExportOptions options() {
    exports::ExportOptions options;
    options.pdf_fonts = exports::build_pdf_font_files;
    return options;
}

// Ends the process on a failed export, so callers always get a result.
exports::ExportResult pdf_or_exit(std::string_view text) {
    auto result = exports::export_source(text, "pdf", options());
    if (!result) {
        std::fprintf(stderr, "PDF export failed: %s\n", result.error().message.c_str());
        std::exit(1);
    }
    return std::move(*result);
}

// Sorts a copy and returns the upper middle element; with 7 samples that is the fourth.
double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    // At least one run: a non-numeric argument makes atoi return 0, which max lifts to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path work = fs::temp_directory_path() / "quorvello-review-bench";
    fs::create_directories(work);

    // A document of at least 60 pages.
    std::string text;
    exports::ExportResult pdf;
    // Grows the source by 16 KiB per try from 128 KiB and re-exports it whole each time until the
    // PDF reaches 60 pages.
    for (std::size_t bytes = 131'072;; bytes += 16'384) {
        text = bench::realistic_document(bytes);
        pdf = pdf_or_exit(text);
        if (pdf.page_count.value_or(0) >= 60) {
            break;
        }
    }
    const int pages = pdf.page_count.value_or(0);
    // pdftoppm reads the same PDF from this file; the document loaded below is shared by all the
    // timings.
    bench::write_file(work / "ours.pdf", std::string(pdf.bytes.begin(), pdf.bytes.end()));
    auto document = pdf::PdfDocument::load(pdf.bytes);
    if (!document) {
        std::fprintf(stderr, "PDF could not be loaded: %s\n", document.error().message.c_str());
        return 1;
    }
    const jobs::CancellationToken token;
    const jobs::JobContext job(token, nullptr);

    // One preview page in turns with pdftoppm at the same resolution (1.5 × 72 = 108 dpi).
    const bool peer = std::system("command -v pdftoppm >/dev/null") == 0;
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int run = 0; run < runs; ++run) {
        // Pages cycle from 1: with 7 runs, ours and the peer each render pages 1 to 7, the same
        // page within a run.
        const int page = 1 + run % pages;
        ours.push_back(bench::median_ms(1, [&] {
            auto image = pdf::render_page(*document, page, 1.5, job);
            if (!image || !ocr::encode_png(*image)) {
                std::fprintf(stderr, "page %d could not be rendered\n", page);
                std::exit(1);
            }
        }));
        if (peer) {
            const std::string command = "pdftoppm -png -r 108 -f " + std::to_string(page) + " -l " +
                                        std::to_string(page) + " " + (work / "ours.pdf").string() +
                                        " " + (work / "peer").string();
            // The peer's time includes starting a process through the shell; its PNG goes to files
            // prefixed with peer in the work folder.
            theirs.push_back(bench::median_ms(1, [&] { (void)std::system(command.c_str()); }));
        }
    }
    // This ratio is ours over the peer, so values below 1 mean our page was faster.
    std::printf("Preview page (render + PNG), median of %d: ours %.1f ms", runs, median(ours));
    if (peer) {
        std::printf(", pdftoppm -png -r 108 -f n -l n %.1f ms, ratio %.2fx", median(theirs),
                    median(ours) / median(theirs));
    }
    std::printf("\n");

    // The layout review of 60 pages (the comparison's share reported apart below).
    std::vector<double> layout;
    std::size_t checked = 0;
    for (int run = 0; run < runs; ++run) {
        layout.push_back(bench::median_ms(1, [&] {
            review::ReviewLimits limits;
            limits.comparison_budget = {};
            auto reviewed =
                review::review_pdf(*document, "", job, review::steady_review_clock(), limits);
            // Only the last run's checked page count is printed; a failed review leaves 0.
            checked = reviewed ? reviewed->checked_pages : 0;
        }));
    }
    std::printf("Layout review of %zu of %d pages: %.1f ms (median of %d)\n", checked, pages,
                median(layout), runs);

    // The content comparison: 1,000 fragments against 512 KiB of text.
    std::string pdf_text;
    // Repeats the export's source text until it passes 512 KiB, then cuts it to exactly 524,288
    // bytes.
    while (pdf_text.size() < 512 * 1024) {
        pdf_text += text;
    }
    pdf_text.resize(512 * 1024);
    std::string source;
    // Each fragment carries its own index, so the 1,000 fragments differ, and blank lines separate
    // them.
    for (int index = 0; index < 1000; ++index) {
        source += "Fragment number " + std::to_string(index) +
                  " of the comparison, which names a few ordinary words.\n\n";
    }
    std::size_t examined = 0;
    std::vector<double> comparison;
    for (int run = 0; run < runs; ++run) {
        comparison.push_back(bench::median_ms(1, [&] {
            auto compared =
                review::compare_content(source, pdf_text, true, job, review::steady_review_clock());
            // As above, only the last run's count is reported.
            examined = compared ? compared->examined : 0;
        }));
    }
    std::printf("Content comparison of %zu fragments against %zu bytes: %.1f ms (median of %d)\n",
                examined, pdf_text.size(), median(comparison), runs);
    return 0;
}

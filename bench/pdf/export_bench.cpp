// Times the PDF export of 1 MiB of realistic Markdown against headless Chromium printing our
// own HTML export of the same text to PDF, in one run; and the PNG pages export of a 30-page
// document against `pdftoppm -png` at the same resolution on the same PDF. Run by hand:
//   build/bench/pdf/pdf_export_bench [file.md] [runs] [--ours]   (--ours: no peers)
#include "bench/files.h"
#include "bench/realistic_document.h"
#include "bench/timing.h"
#include "engine/export/export_format.h"
#include "engine/export/tests/build_pdf_fonts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;
using namespace quorvello;

namespace {

// PDF fonts come from build_pdf_font_files, here and on every export of this bench.
exports::ExportOptions options() {
    exports::ExportOptions options;
    options.pdf_fonts = exports::build_pdf_font_files;
    return options;
}

// Any failed export ends the process, so no timing ever includes a failed run.
exports::ExportResult export_or_exit(std::string_view text, std::string_view format) {
    auto result = exports::export_source(text, format, options());
    if (!result) {
        std::fprintf(stderr, "%.*s export failed: %s\n", static_cast<int>(format.size()),
                     format.data(), result.error().message.c_str());
        std::exit(1);
    }
    return std::move(*result);
}

std::string as_text(const std::vector<std::uint8_t> &bytes) {
    return {bytes.begin(), bytes.end()};
}

// Counts only the calling thread's CPU time; work done on other threads is not included.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Peak of the whole process so far, including every earlier export; ru_maxrss is in KiB, so
// dividing by 1024 gives MiB.
long peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv) {
    std::string text;
    int runs = 5;
    bool peers = true;
    // An all-digit argument sets runs (at least 1), "--ours" skips the peers, and anything else is
    // read as the input file; a later file replaces an earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ours") {
            peers = false;
        } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
            runs = std::max(1, std::atoi(arg.c_str()));
        } else {
            text = bench::read_file(arg);
        }
    }
    if (text.empty()) {
        text = bench::realistic_document();
    }
    const fs::path work = fs::temp_directory_path() / "quorvello-pdf-export-bench";
    fs::create_directories(work);
    bench::write_file(work / "input.md", text);

    // The first export loads the font into the process, as the app's first PDF export does.
    std::optional<int> pages;
    std::size_t size = 0;
    std::vector<double> cpu;
    // Samples stay in run order, so ours.front() is the first run, which includes loading the
    // font.
    const std::vector<double> ours = bench::samples_ms(runs, [&] {
        const double start = thread_cpu_ms();
        const auto result = export_or_exit(text, "pdf");
        cpu.push_back(thread_cpu_ms() - start);
        pages = result.page_count;
        size = result.bytes.size();
        bench::write_file(work / "ours.pdf", as_text(result.bytes));
    });
    // A sorted copy, so the median can be taken without losing the first-run sample.
    std::vector<double> sorted = ours;
    std::sort(sorted.begin(), sorted.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("Markdown -> PDF, %zu bytes in: ours %.0f ms first, %.0f ms wall and %.0f ms CPU "
                "(medians of %d); %d pages, %zu bytes; peak memory %ld MiB\n",
                text.size(), ours.front(), sorted[sorted.size() / 2], cpu[cpu.size() / 2], runs,
                pages.value_or(0), size, peak_rss_mib());

    // PNG pages of the longest document they take (30 pages), against pdftoppm at the same
    // resolution (1.5 pixels per point = 108 dpi) on the same PDF.
    std::string short_text;
    // Grows the document by 2 KiB from 16 KiB and keeps the last one that stays within 30 pages;
    // the loop ends at the first one with more.
    for (std::size_t bytes = 16'384;; bytes += 2'048) {
        const std::string candidate = bench::realistic_document(bytes);
        if (export_or_exit(candidate, "pdf").page_count.value_or(0) > 30) {
            break;
        }
        short_text = candidate;
    }
    const auto short_pdf = export_or_exit(short_text, "pdf");
    bench::write_file(work / "short.pdf", as_text(short_pdf.bytes));
    std::size_t archive = 0;
    // Each images export produces its PDF again, so this time includes PDF generation.
    const double images = bench::median_ms(
        runs, [&] { archive = export_or_exit(short_text, "images").bytes.size(); });
    std::printf("PNG pages, %d pages: ours %.0f ms wall (median of %d, PDF generation included), "
                "%zu bytes\n",
                short_pdf.page_count.value_or(0), images, runs, archive);
    // 108 dpi matches 1.5 pixels per point, since a point is 1/72 inch.
    const std::string pdftoppm =
        "pdftoppm -r 108 -png " + (work / "short.pdf").string() + " " + (work / "peer").string();
    if (std::system("command -v pdftoppm >/dev/null") == 0) {
        const double peer = bench::median_ms(runs, [&] { (void)std::system(pdftoppm.c_str()); });
        // Subtracting the PDF-only time isolates the rasterising: images 900 ms, PDF 600 ms and
        // pdftoppm 200 ms print 1.50x.
        const double pdf_only =
            bench::median_ms(runs, [&] { (void)export_or_exit(short_text, "pdf"); });
        std::printf("pdftoppm -r 108 -png on the same PDF: %.0f ms wall (median of %d); ratio "
                    "(ours without the PDF generation / pdftoppm): %.2fx\n",
                    peer, runs, (images - pdf_only) / peer);
    }

    if (!peers) {
        return 0;
    }
    const auto html = export_or_exit(text, "html");
    bench::write_file(work / "ours.html", as_text(html.bytes));
    // Chromium prints our own HTML export of the same text, without headers and footers, so both
    // PDFs come from one source.
    const std::string chromium =
        "chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer "
        "--print-to-pdf=" +
        (work / "chromium.pdf").string() + " file://" + (work / "ours.html").string() +
        " >/dev/null 2>&1";
    if (std::system("command -v chromium >/dev/null") == 0) {
        // Only one run, because each run pays Chromium's start-up.
        const double theirs = bench::median_ms(1, [&] { (void)std::system(chromium.c_str()); });
        std::printf("chromium --headless --print-to-pdf of our HTML: %.0f ms wall\n", theirs);
        // Compared with the median of ours, not with the first run that loaded the font.
        std::printf("ratio (chromium / ours median, wall clock): %.1fx\n",
                    theirs / sorted[sorted.size() / 2]);
    } else {
        std::printf("chromium is not installed; no ratio.\n");
    }
    return 0;
}

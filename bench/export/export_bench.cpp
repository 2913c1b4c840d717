// Times the HTML export of 1 MiB of realistic Markdown against `pandoc -f gfm -t html -s` on the
// same file, in one run. Run by hand:
//   build/bench/export/export_bench [file.md] [runs]
// Without a file the document is built here: sections of headings, paragraphs with emphasis,
// code spans and links, nested lists, tables, fenced code and quotes.

#include "bench/files.h"
#include "bench/realistic_document.h"
#include "bench/timing.h"
#include "engine/export/export_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quorvello;

namespace {

using bench::read_file;
using bench::realistic_document;
using bench::write_file;

// CPU time used so far by the calling thread, in ms. For example, 2 s plus 500,000,000 ns gives
// 2500. Only differences between two readings are meaningful.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    std::string text;
    int runs = 21;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An all-digit argument sets the run count, clamped to at least 1 ("0" gives 1). Any other
        // argument is a file path, so a file whose name is only digits cannot be given.
        if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
            runs = std::max(1, std::atoi(arg.c_str()));
        } else {
            text = read_file(arg);
        }
    }
    if (text.empty()) {
        text = realistic_document();
    }
    const fs::path work = fs::temp_directory_path() / "quorvello-export-bench";
    fs::create_directories(work);
    write_file(work / "input.md", text);

    std::size_t html_size = 0;
    std::vector<double> cpu;
    // The wall-clock median comes from `bench::median_ms`. The thread CPU time of each run is
    // collected separately in `cpu` and reduced to its own median below.
    const double ours = bench::median_ms(runs, [&] {
        const double start = thread_cpu_ms();
        auto result = exports::export_source(text, "html", {});
        cpu.push_back(thread_cpu_ms() - start);
        if (!result) {
            std::fprintf(stderr, "export failed: %s\n", result.error().message.c_str());
            // Ends the whole process; the timings gathered so far are not printed.
            std::exit(1);
        }
        html_size = result->bytes.size();
        // The output is written only after the first run, so that run's wall time includes the
        // file write.
        if (cpu.size() == 1) {
            write_file(work / "ours.html",
                       std::string_view(reinterpret_cast<const char *>(result->bytes.data()),
                                        result->bytes.size()));
        }
    });
    // `cpu` holds one entry per run; after sorting, the middle entry is the CPU median.
    std::sort(cpu.begin(), cpu.end());
    std::printf("Markdown -> HTML, %zu bytes in, %zu bytes out: ours %.1f ms wall, %.1f ms CPU "
                "(medians of %d)\n",
                text.size(), html_size, ours, cpu[cpu.size() / 2], runs);

    const double txt =
        bench::median_ms(runs, [&] { (void)exports::export_source(text, "txt", {}); });
    std::printf("Markdown -> plain text: ours %.1f ms wall (median of %d)\n", txt, runs);

    // Without pandoc the program still exits with 0, after our HTML and text timings have been
    // printed.
    if (std::system("command -v pandoc >/dev/null") != 0) {
        std::printf("pandoc is not installed; no ratio.\n");
        return 0;
    }
    const std::string pandoc = "pandoc -f gfm -t html -s --metadata title=Report -o " +
                               (work / "pandoc.html").string() + " " +
                               (work / "input.md").string() + " 2>/dev/null";
    // The exit status is ignored. Reading the size of pandoc.html afterwards needs pandoc to have
    // written that file.
    const double theirs = bench::median_ms(3, [&] { (void)std::system(pandoc.c_str()); });
    std::printf("pandoc -f gfm -t html -s: %.1f ms wall (median of 3), %zu bytes out\n", theirs,
                static_cast<std::size_t>(fs::file_size(work / "pandoc.html")));
    // A ratio above 1 means ours was faster.
    std::printf("ratio (pandoc / ours, wall clock): %.1fx\n", theirs / ours);
    return 0;
}

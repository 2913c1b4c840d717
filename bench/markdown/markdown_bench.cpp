// Parse + render timings of the Markdown engine against markdown-it (node, warm) and
// Debian's cmark-gfm, on a realistic document and on pathological inputs. Run by hand:
//   build/bench/markdown/markdown_bench [realistic.md]
// Without an argument the realistic document is built from the Markdown files under
// /usr/share/doc (1 MiB). Medians of several runs. "ours" is parse + render in this process
// (warm); cmark-gfm and our mdrender tool are also timed as whole processes, minus their
// time on an empty input, for a like-for-like comparison of the command-line tools.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "engine/markdown/html_renderer.h"
#include "engine/markdown/parser.h"
#include "platform/memory/heap_policy.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kMiB = 1 << 20;

using quorvello::bench::median_ms;

std::string realistic_document() {
    std::vector<fs::path> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(
             "/usr/share/doc", fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().extension() == ".md") {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    std::string text;
    while (text.size() < kMiB && !files.empty()) {
        for (const fs::path &file : files) {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            text += content.str();
            text += "\n\n";
            if (text.size() >= kMiB) {
                break;
            }
        }
    }
    text.resize(std::min(text.size(), kMiB));
    // Do not end inside a UTF-8 sequence.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0U) == 0x80U) {
        text.pop_back();
    }
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0U) {
        text.pop_back();
    }
    return text;
}

std::string repeat(std::string_view piece, std::size_t size) {
    std::string text;
    text.reserve(size + piece.size());
    while (text.size() + piece.size() <= size) {
        text += piece;
    }
    return text;
}

double run_command_ms(const std::string &command, int runs) {
    return median_ms(runs, [&] {
        if (std::system(command.c_str()) != 0) {
            std::cerr << "command failed: " << command << "\n";
        }
    });
}

std::string capture(const std::string &command) {
    std::string output;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

double ours_ms(const std::string &text, const quorvello::markdown::Options &options, int runs) {
    std::size_t sink = 0;
    const double ms = median_ms(runs, [&] {
        const auto document = quorvello::markdown::parse(text, options);
        sink += quorvello::markdown::render_html(document).size();
    });
    if (sink == 0) {
        std::cerr << "(empty output)\n";
    }
    return ms;
}

} // namespace

int main(int argc, char **argv) {
    // The heap policy the app runs with.
    quorvello::platform::settle_heap_policy();
    using quorvello::markdown::Options;
    // --ours-only skips the peers: a quick check of our own timings while tuning.
    bool ours_only = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--ours-only") {
            ours_only = true;
        } else {
            files.emplace_back(argv[i]);
        }
    }
    const std::string text = !files.empty() ? [&] {
    std::ifstream in(files.front(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }() : realistic_document();
    const fs::path work =
        fs::temp_directory_path() / ("quorvello-md-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path source = fs::path(QUORVELLO_SOURCE_DIR);
    const std::string script = (source / "bench/markdown/markdown_it_bench.mjs").string();
    const std::string mdrender = std::string(QUORVELLO_BINARY_DIR) + "/engine/markdown/mdrender";
    std::ofstream(work / "empty.md") << "";

    struct Case {
        std::string name;
        std::string input;
        int runs;
        Options options;
        // False skips cmark-gfm where its time grows quadratically (wide headers).
        bool with_cmark;
    };
    std::vector<Case> cases;
    const auto add = [&](std::string name, std::string input, int runs,
                         const Options &options = Options::exporter(), bool with_cmark = true) {
        cases.push_back(Case{std::move(name), std::move(input), runs, options, with_cmark});
    };
    add("realistic-1MiB", text, 15);
    add("nested-brackets", repeat("[", kMiB / 2) + repeat("]", kMiB / 2), 5);
    add("emphasis-runs", repeat("*a **a ", kMiB), 5);
    add("nested-emphasis", repeat("*a **a ", kMiB / 2) + "b" + repeat(" a** a*", kMiB / 2), 5);
    add("emphasis-closers", repeat("a* ", kMiB), 5);
    add("mismatched-emphasis", repeat("*a_ ", kMiB), 5);
    add("emphasis-multiple-of-3", "a**b" + repeat("c* ", kMiB), 5);
    add("deep-blockquote", repeat(">", kMiB), 5);
    add("deep-blockquote-lines", repeat(repeat("> ", 200) + "a\n", kMiB), 5);
    // A 40,000-column table header (with its delimiter row), and a header row of 1 MiB of
    // columns.
    add("table-40000-columns", repeat("|a", 2 * 40000) + "|\n" + repeat("|-", 2 * 40000) + "|\n",
        5);
    add("table-1MiB-columns", repeat("|a", kMiB / 2) + "|\n" + repeat("|-", kMiB / 2) + "|\n", 5,
        Options::exporter(), false);
    add("link-attempts", repeat("[a](b", kMiB), 5);
    add("link-openers-emphasis", repeat("[ a_", kMiB), 5);
    add("open-brackets", repeat("[", kMiB), 5);
    add("backtick-runs", repeat("`a``", kMiB), 5);
    add("nested-lists", repeat("- ", kMiB / 4), 5);
    // Heading ids (the HTML export's option; the peers render plain headings).
    add("equal-headings-with-ids", repeat("# a\n", kMiB), 5, Options::html_export());

    // Our timings come first, all of them, before any child process runs: taken between the
    // peers' processes they came out about 1.5 times slower for every input.
    std::vector<double> ours;
    for (const Case &test : cases) {
        ours.push_back(ours_ms(test.input, test.options, test.runs));
    }
    const double preview = ours_ms(text, Options::preview(), 15);

    std::printf("Parse + render to HTML, exporters' dialect; ratios are peer time / our time.\n");
    std::printf("preview dialect on the realistic document: %.2f ms\n", preview);
    if (ours_only) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            std::printf("%-24s %8zu B  ours %8.2f ms\n", cases[i].name.c_str(),
                        cases[i].input.size(), ours[i]);
        }
        fs::remove_all(work);
        return 0;
    }
    // CPU time (user + system) of the two command-line tools on 16 copies of the text.
    const fs::path large = work / "realistic-16x.md";
    {
        std::ofstream out(large, std::ios::binary);
        for (int i = 0; i < 16; ++i) {
            out << text << "\n\n";
        }
    }
    const auto cpu_ms = [&](const std::string &program) {
        std::vector<double> times;
        for (int i = 0; i < 3; ++i) {
            rusage before{};
            rusage after{};
            ::getrusage(RUSAGE_CHILDREN, &before);
            if (std::system((program + " < '" + large.string() + "' > /dev/null").c_str()) != 0) {
                std::cerr << "command failed: " << program << "\n";
            }
            ::getrusage(RUSAGE_CHILDREN, &after);
            const auto ms = [](const timeval &t) {
                return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
            };
            times.push_back(ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) -
                            ms(before.ru_stime));
        }
        std::sort(times.begin(), times.end());
        return times[1];
    };
    const double ours_cpu = cpu_ms("'" + mdrender + "'");
    const double cmark_cpu = cpu_ms("cmark-gfm -e table -e strikethrough");
    std::printf("CPU time on %zu B: mdrender %.0f ms, cmark-gfm %.0f ms (%.2fx)\n",
                16 * (text.size() + 2), ours_cpu, cmark_cpu, cmark_cpu / ours_cpu);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        const fs::path file = work / (test.name + ".md");
        std::ofstream(file, std::ios::binary) << test.input;
        const std::string theirs_text =
            capture("cd '" + source.string() + "' && node '" + script + "' '" + file.string() +
                    "' " + std::to_string(test.runs));
        const double markdown_it = theirs_text.empty() ? -1 : std::stod(theirs_text);
        // Both command-line tools are timed as whole processes, minus their time on empty input.
        const std::string empty = (work / "empty.md").string();
        const auto process_ms = [&](const std::string &program) {
            const double full =
                run_command_ms(program + " < '" + file.string() + "' > /dev/null", test.runs);
            const double start_up =
                run_command_ms(program + " < '" + empty + "' > /dev/null", test.runs);
            return std::max(full - start_up, 0.001);
        };
        const double cmark =
            test.with_cmark ? process_ms("cmark-gfm -e table -e strikethrough") : -1;
        const double ours_process = process_ms("'" + mdrender + "'");
        std::printf("%-24s %8zu B  ours %8.2f ms (process %8.2f)  markdown-it %8.2f ms (%5.1fx)  "
                    "cmark-gfm process %8.2f ms (%5.2fx vs our process)\n",
                    test.name.c_str(), test.input.size(), ours[i], ours_process, markdown_it,
                    markdown_it / ours[i], cmark, cmark / ours_process);
    }
    fs::remove_all(work);
    return 0;
}

// Paste-mode HTML-to-Markdown conversion of 500,000 characters of clipboard-like HTML, against
// `pandoc -f html -t gfm` on the same input in the same run. Run by hand:
//   build/bench/html/html_bench [runs]
// The input is what a browser puts on the clipboard when a long article is copied: inline
// styles and classes on most elements, headings, paragraphs with links and emphasis, lists,
// a table, code blocks, quotes and images. Medians of several runs; ours runs in process
// (warm), pandoc as a whole process.

#include "engine/import/html_markdown.h"
#include "engine/import/html_tree.h"
#include "engine/text/utf16.h"

#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorvello::imports::convert_html;
using quorvello::imports::HtmlMode;

// CPU time used by this thread, in ms. Unlike wall time, it excludes time the thread spends
// waiting or preempted.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Median milliseconds of one measured task: wall clock and this thread's CPU time.
struct Timing {
    double wall_ms;
    double cpu_ms;
};

// Medians of wall-clock and of this thread's CPU time: on a shared, loaded machine the CPU
// time shows the work itself, the wall time what a user would wait.
Timing median_timing(int runs, const std::function<void()> &work) {
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_ms();
        work();
        cpus.push_back(thread_cpu_ms() - cpu_start);
        // The CPU reading is taken inside the wall-clock interval, so it covers the same call to
        // `work`.
        walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    // The two lists are sorted on their own, so the wall and CPU medians may come from different
    // runs.
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

// Wall time only. This is used for pandoc, whose work happens in a child process and not on this
// thread.
double median_ms(int runs, const std::function<void()> &work) {
    return median_timing(runs, work).wall_ms;
}

// A small deterministic generator, so every run converts the same text.
class Words {
public:
    // Appends `count` words separated by single spaces. Each word is picked by one step of a
    // 64-bit linear congruential generator, using bits 33 and up. The state carries over between
    // calls, and each new `Words` starts from 42, so a fresh instance always yields the same
    // sequence.
    std::string next(int count) {
        // Besides plain words, the list holds accented and CJK text and words containing [, *, |,
        // _ and backticks, all of which Markdown treats specially.
        static const std::vector<std::string> kWords{
            "document", "studio",   "local", "draft",    "preview", "export", "markdown",
            "table",    "heading",  "the",   "of",       "and",     "with",   "a",
            "writer",   "converts", "pages", "quickly",  "users",   "keep",   "their",
            "files",    "on",       "disk",  "résumé",   "naïve",   "東京",   "data_set",
            "[note]",   "a*b",      "x|y",   "back`tick"};
        std::string text;
        for (int i = 0; i < count; ++i) {
            m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
            text += (i == 0 ? "" : " ") + kWords[(m_state >> 33) % kWords.size()];
        }
        return text;
    }

private:
    unsigned long long m_state = 42;
};

// One article section: a heading with id "s<index>", three styled paragraphs with a link, bold,
// italic and inline code, and a four-item list. Then comes a 4-column table with 5 body rows for
// even indexes, or a code block and a quote for odd ones, and finally an image in a figure div.
std::string section(Words &words, int index) {
    const std::string p = "<p style=\"margin: 0px 0px 1em; color: rgb(33, 37, 41); font-family: "
                          "system-ui, sans-serif; font-size: 16px;\">";
    std::string html;
    html += "<h2 id=\"s" + std::to_string(index) +
            "\" style=\"font-size: 1.5em; font-weight: 600;\">" + words.next(4) + "</h2>";
    for (int i = 0; i < 3; ++i) {
        html += p + words.next(12) + " <a href=\"https://example.org/articles/" +
                std::to_string(index) + "?ref=copy&amp;n=" + std::to_string(i) +
                "\" class=\"link\" target=\"_blank\" rel=\"noopener\">" + words.next(3) + "</a> " +
                words.next(8) + " <strong>" + words.next(2) + "</strong>, <em>" + words.next(2) +
                "</em> " + words.next(10) + " <code class=\"inline\">" + words.next(1) +
                "</code>.</p>\n";
    }
    html += "<ul style=\"padding-left: 2em;\">\n";
    for (int i = 0; i < 4; ++i) {
        html += "  <li style=\"margin: 0.25em 0;\"><span>" + words.next(6) + "</span> <b>" +
                words.next(1) + "</b></li>\n";
    }
    html += "</ul>\n";
    // Index 0 gets a table, index 1 a code block and quote, index 2 a table again, and so on.
    if (index % 2 == 0) {
        html += "<table class=\"data\" style=\"border-collapse: collapse;\"><thead><tr>";
        for (int c = 0; c < 4; ++c) {
            html +=
                "<th style=\"border: 1px solid #ccc; padding: 4px;\">" + words.next(1) + "</th>";
        }
        html += "</tr></thead><tbody>\n";
        for (int r = 0; r < 5; ++r) {
            html += "<tr>";
            for (int c = 0; c < 4; ++c) {
                html += "<td style=\"border: 1px solid #ccc; padding: 4px;\">" + words.next(2) +
                        "</td>";
            }
            html += "</tr>\n";
        }
        html += "</tbody></table>\n";
    } else {
        html += "<pre class=\"code\" style=\"background: #f6f8fa; padding: 12px;\"><code>"
                "for (const auto &amp;item : items) {\n    total += item.size(); // " +
                words.next(3) + "\n}\nreturn `total`;\n</code></pre>\n";
        html += "<blockquote style=\"border-left: 4px solid #ddd;\"><p>" + words.next(14) +
                "</p><pre><code>quoted code\n  " + words.next(2) + "</code></pre></blockquote>\n";
    }
    html += "<div class=\"figure\"><img src=\"https://example.org/img/" + std::to_string(index) +
            ".png\" alt=\"" + words.next(2) +
            "\" width=\"640\" height=\"360\" loading=\"lazy\">"
            "</div>\n";
    return html;
}

// Adds whole sections while the length in UTF-16 units, plus 6 for the closing "</div>", stays
// within `characters`. A paragraph of 'x' then pads the rest. For example, at 499,990 units the
// filler grows from "<p>" until 499,996 + 4 for "</p>" reaches 500,000. When there is room, the
// result is exactly `characters` long.
std::string clipboard_html(std::size_t characters) {
    Words words;
    std::string html = "<meta charset=\"utf-8\"><div class=\"article\" style=\"max-width: 42em;\">";
    for (int index = 0;; ++index) {
        std::string next = section(words, index);
        // The length of the whole string is measured again for each candidate section, in UTF-16
        // units rather than bytes.
        if (quorvello::text::utf16_length(html + next) + 6 > characters) {
            break;
        }
        html += next;
    }
    html += "</div>";
    std::string filler = "<p>";
    while (quorvello::text::utf16_length(html + filler) + 4 < characters) {
        filler += 'x';
    }
    html += filler + "</p>";
    return html;
}

} // namespace

int main(int argc, char **argv) {
    // A non-numeric argument makes `atoi` return 0, which the clamp raises to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string html = clipboard_html(quorvello::imports::kMaxHtmlCharacters);
    const fs::path input = fs::temp_directory_path() / "quorvello-html-bench.html";
    // pandoc reads its input from this file.
    std::ofstream(input, std::ios::binary) << html;

    int parsed = 0;
    // The parse is timed on its own, so its share of the conversion can be printed. `parsed`
    // counts successful parses and must equal `runs` afterwards.
    const Timing parse = median_timing(runs, [&] {
        const auto tree = quorvello::imports::parse_html_fragment(html, 1'024);
        parsed += tree ? 1 : 0;
    });
    std::size_t markdown_size = 0;
    const Timing ours = median_timing(runs, [&] {
        const auto converted = convert_html(html, HtmlMode::Paste);
        // A size is kept only when both the outer result and its inner value are present;
        // otherwise it is 0. The value comes from the last run.
        markdown_size = converted && *converted ? (*converted)->size() : 0;
    });
    if (markdown_size == 0 || parsed != runs) {
        std::cerr << "the conversion gave no result\n";
        return 1;
    }
    // The path is single-quoted for the shell, and the output is discarded.
    const std::string command = "pandoc -f html -t gfm '" + input.string() + "' -o /dev/null";
    // At most 3 pandoc runs and at least 1, since each one is a whole process.
    const int pandoc_runs = std::max(1, std::min(runs, 3));
    bool pandoc_ok = true;
    // `pandoc_ok` reflects only the last run.
    const double pandoc =
        median_ms(pandoc_runs, [&] { pandoc_ok = std::system(command.c_str()) == 0; });

    // The load averages are printed alongside the timings. They stay 0 if /proc/loadavg cannot be
    // opened, and the first one becomes -1 if the file cannot be read as three numbers.
    double load[3] = {0, 0, 0};
    if (std::FILE *file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) {
            load[0] = -1;
        }
        std::fclose(file);
    }
    std::printf("input: %zu characters (%zu bytes) of clipboard HTML; Markdown out: %zu bytes\n",
                quorvello::text::utf16_length(html), html.size(), markdown_size);
    std::printf("ours (paste mode, in process): median %.1f ms wall, %.1f ms CPU of %d runs (goal "
                "<= 100 ms); of which the HTML parse alone: %.1f ms wall, %.1f ms CPU\n",
                ours.wall_ms, ours.cpu_ms, runs, parse.wall_ms, parse.cpu_ms);
    if (pandoc_ok) {
        std::printf("pandoc -f html -t gfm (process): median %.1f ms of %d runs; pandoc / ours = "
                    "%.1f\n",
                    pandoc, pandoc_runs, pandoc / ours.wall_ms);
    } else {
        std::printf("pandoc did not run\n");
    }
    std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    fs::remove(input);
    return 0;
}

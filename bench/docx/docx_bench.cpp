// Times Markdown → DOCX against Debian's pandoc on a realistic 1 MiB document, and DOCX →
// Markdown on a 2 MiB package. Run by hand:
//   build/bench/docx/docx_bench [realistic.md] [--check]
// Without a file the realistic document is built from the Markdown files under
// /usr/share/doc. --check converts our DOCX to PDF with LibreOffice to show that it opens.

#include "bench/files.h"
#include "engine/export/docx_export.h"
#include "engine/import/dispatch.h"
#include "engine/zip/archive_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quorvello;

namespace {

constexpr std::size_t kMiB = 1'048'576;

// Calls `work` `runs` times and returns the middle wall-clock time in ms. `runs` must be at least
// 1; for an even count the upper middle value is taken.
double median_ms(const std::function<void()> &work, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

using bench::read_file;
using bench::write_file;

// Concatenates the .md files under /usr/share/doc until there is 1 MiB of text. Iteration stops
// quietly at the first filesystem error, and the files are sorted so every run reads them in the
// same order.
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
    // The outer loop goes through the list again when all the files together hold less than 1 MiB.
    // With no files found the result stays empty.
    while (text.size() < kMiB && !files.empty()) {
        for (const fs::path &file : files) {
            text += read_file(file) + "\n\n";
            if (text.size() >= kMiB) {
                break;
            }
        }
    }
    text.resize(std::min(text.size(), kMiB));
    // Truncation can cut a multi-byte UTF-8 character. A three-byte character cut after two bytes
    // leaves its lead byte and one continuation byte: this loop drops the continuation byte
    // (10xxxxxx), and the check below drops the lead byte (≥ 0xC0). A complete character at the
    // very end is dropped the same way.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0U) == 0x80U) {
        text.pop_back();
    }
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0U) {
        text.pop_back();
    }
    return text;
}

// A report-like document of `sections` sections: headings, paragraphs with emphasis and
// code, a list and a table each.
std::string report_markdown(int sections) {
    // Each section adds a heading, a paragraph with strong, emphasis and code, an ordered list
    // with a nested item, and a two-row table whose values scale with `s`. Section 2, for example,
    // shows users 34 and tickets 6.
    std::string text;
    for (int s = 1; s <= sections; ++s) {
        text += "## Section " + std::to_string(s) + "\n\n";
        text += "The quarterly figures for region " + std::to_string(s) +
                " show a **steady increase** in adoption, while the *support load* stayed flat. "
                "See `report-" +
                std::to_string(s) +
                ".csv` for the raw numbers and the notes below for the method used.\n\n";
        text += "1. Collect the data from every site\n2. Remove duplicate rows\n   - keep the "
                "newest entry\n3. Publish the summary\n\n";
        text += "| Metric | Value |\n|---|---|\n| users | " + std::to_string(s * 17) +
                " |\n| tickets | " + std::to_string(s * 3) + " |\n\n";
    }
    return text;
}

// Binary search over section counts 1..2000. A count is accepted when its packaged DOCX imports
// successfully; the bytes of the last accepted package are kept in `best`.
std::vector<std::uint8_t> two_mib_docx() {
    // The largest report whose parts stay inside the import's XML limits, padded with a
    // picture-sized media part up to 2 MiB like a document with figures.
    int low = 1;
    int high = 2'000;
    std::vector<std::uint8_t> best;
    while (low <= high) {
        // The first probe is 1000. If it is accepted, `low` becomes 1001 and the next probe is
        // 1500; if it is rejected, `high` becomes 999 and the next probe is 500.
        const int middle = (low + high) / 2;
        auto entries = exports::build_docx_entries(report_markdown(middle), nullptr);
        auto bytes = zip::package_docx(*entries);
        imports::ImportSource source{"r.docx", "docx", std::nullopt, *bytes, std::nullopt};
        // An import with default options either succeeds or fails; success is taken to mean the
        // parts are within the importer's limits.
        if (imports::import_source(source, {})) {
            best = *bytes;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    // When the loop ends, `high` is the largest accepted count, so these entries rebuild the
    // package that `best` holds.
    auto entries = exports::build_docx_entries(report_markdown(high), nullptr);
    // The fixed seed makes the padding, and therefore the whole package, the same on every run.
    std::mt19937 random(7);
    // Sized so that the package ends close to 2 MiB, leaving 256 bytes for the new entry's own
    // overhead in the archive.
    std::vector<std::uint8_t> media(2 * kMiB - best.size() - 256);
    for (auto &byte : media) {
        byte = static_cast<std::uint8_t>(random());
    }
    entries->set_bytes("word/media/image1.png", std::move(media));
    return *zip::package_docx(*entries);
}

} // namespace

int main(int argc, char **argv) {
    bool check = false;
    std::string text;
    // `--check` may appear anywhere; any other argument is read as the input file, and the last
    // such argument wins.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--check") {
            check = true;
        } else {
            text = read_file(argv[i]);
        }
    }
    // Both a missing argument and an empty or unreadable file fall back to the built document.
    if (text.empty()) {
        text = realistic_document();
    }
    // The same fixed folder is used on every run, and its files are overwritten each time.
    const fs::path work = fs::temp_directory_path() / "quorvello-docx-bench";
    fs::create_directories(work);
    write_file(work / "input.md", text);

    std::vector<std::uint8_t> docx;
    // Each run reassigns `docx`, so the bytes written below come from the last run.
    const double ours = median_ms([&] { docx = *exports::create_docx(text, nullptr); }, 15);
    write_file(work / "ours.docx", std::string(docx.begin(), docx.end()));
    std::printf("Markdown -> DOCX, %zu bytes in, %zu bytes out: ours %.1f ms (median of 15)\n",
                text.size(), docx.size(), ours);

    const std::string pandoc = "pandoc -f commonmark_x -o " + (work / "pandoc.docx").string() +
                               " " + (work / "input.md").string();
    // The shell's `command -v` checks whether pandoc is on PATH; without it, the pandoc timing is
    // skipped. Only 3 runs are made because each one starts a whole process. A ratio above 1 means
    // ours was faster.
    if (std::system("command -v pandoc >/dev/null") == 0) {
        const double theirs = median_ms([&] { (void)std::system(pandoc.c_str()); }, 3);
        std::printf("pandoc %.1f ms (median of 3): ratio %.1fx\n", theirs, theirs / ours);
    }
    if (check) {
        // The profile directory under the work folder keeps this conversion apart from any
        // existing LibreOffice profile. The result counts as opened only when soffice exits with 0
        // and ours.pdf exists.
        const std::string soffice = "soffice -env:UserInstallation=file://" +
                                    (work / "profile").string() +
                                    " --headless --convert-to pdf --outdir " + work.string() + " " +
                                    (work / "ours.docx").string() + " >/dev/null 2>&1";
        const bool opened = std::system(soffice.c_str()) == 0 && fs::exists(work / "ours.pdf");
        std::printf("LibreOffice opens our DOCX: %s\n", opened ? "yes" : "NO");
    }

    // The package is built once, before any timing starts, so the search and packaging are not
    // measured.
    const std::vector<std::uint8_t> package = two_mib_docx();
    imports::ImportSource source{"report.docx", "docx", std::nullopt, package, std::nullopt};
    std::size_t markdown_size = 0;
    const double import_ms = median_ms(
        [&] {
            auto markdown = imports::import_source(source, {});
            // Keeps the output size from the last run; it is 0 if that import failed.
            markdown_size = markdown ? markdown->size() : 0;
        },
        21);
    std::printf("DOCX -> Markdown, %zu-byte package, %zu bytes out: %.1f ms (median of 21)\n",
                package.size(), markdown_size, import_ms);
    return 0;
}

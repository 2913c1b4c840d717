// PDF import benchmark: a 50-page LibreOffice report (contents page, paragraphs, ruled tables)
// through our import, `pdftotext -layout` and `pdf2txt`, in turns in one run; figure pages
// rendered by us and by `pdftoppm -r 126 -png`; peak memory; the layout at the page limits.

#include "bench/files.h"
#include "bench/timing.h"
#include "engine/import/dispatch.h"
#include "engine/import/pdf_layout.h"
#include "engine/jobs/cancellation_token.h"
#include "engine/jobs/job_context.h"
#include "engine/ocr/png_encode.h"
#include "engine/pdf/page_render.h"
#include "engine/pdf/pdf_document.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace quorvello;
namespace fs = std::filesystem;

// Single quotes keep a path that contains spaces together as one shell argument.
std::string quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

// The tool's output and errors go to /dev/null so only the benchmark's own lines are printed. The
// result is true only when std::system reports status 0, which means the tool exited with 0.
bool run(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A long sentence that wraps over several lines. The page and index numbers make every paragraph
// distinct; for example, page 3, index 1 starts "Section 3 paragraph 1".
std::string paragraph(int page, int index) {
    std::ostringstream text;
    text << "Section " << page << " paragraph " << index
         << " reports the measurements taken during the survey of the northern sites, with "
            "notes on depth, temperature and the state of the equipment used by the team. ";
    return text.str();
}

// A flat OpenDocument report of 50 pages: a contents page, then one section per page with
// paragraphs and a ruled table.
std::string report(int pages) {
    std::string body = "<text:p text:style-name=\"H\">Contents</text:p>";
    // One contents line per section, numbered from 2 because page 1 is the contents page. With 50
    // pages that gives 49 lines, such as "Section 2 ........................ 2".
    for (int page = 2; page <= pages; ++page) {
        body += "<text:p>Section " + std::to_string(page) + " ........................ " +
                std::to_string(page) + "</text:p>";
    }
    // Style HB inherits H's 18pt size and adds a page break before, so every section begins on a
    // fresh page after the contents.
    for (int page = 2; page <= pages; ++page) {
        body += "<text:p text:style-name=\"HB\">Section " + std::to_string(page) + "</text:p>";
        for (int index = 0; index < 4; ++index) {
            body += "<text:p>" + paragraph(page, index) + "</text:p>";
        }
        // Style T fixes the table at 15 cm wide. The single column element, repeated three times,
        // declares the three columns.
        body += "<table:table table:style-name=\"T\"><table:table-column "
                "table:number-columns-repeated=\"3\"/>";
        // Five rows of three cells, with text r0c0 through r4c2. Cell style C draws a 0.5pt solid
        // border around each cell, which makes the table ruled.
        for (int row = 0; row < 5; ++row) {
            body += "<table:table-row>";
            for (int column = 0; column < 3; ++column) {
                body += "<table:table-cell table:style-name=\"C\"><text:p>r" + std::to_string(row) +
                        "c" + std::to_string(column) + "</text:p></table:table-cell>";
            }
            body += "</table:table-row>";
        }
        body += "</table:table>";
    }
    // Wraps the body in a flat, single-XML-file OpenDocument text. H sits in the common styles;
    // HB, T and C are automatic styles used by the body.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:styles>
  <style:style style:name="H" style:family="paragraph"><style:text-properties fo:font-size="18pt"/></style:style>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="HB" style:family="paragraph" style:parent-style-name="H"><style:paragraph-properties fo:break-before="page"/></style:style>
  <style:style style:name="T" style:family="table"><style:table-properties style:width="15cm" table:align="left"/></style:style>
  <style:style style:name="C" style:family="table-cell"><style:table-cell-properties fo:padding="0.1cm" fo:border="0.5pt solid #000000"/></style:style>
 </office:automatic-styles>
 <office:body><office:text>)" +
           body + "</office:text></office:body></office:document>";
}

// Collects the lowercased runs of characters that std::isalnum accepts; any other byte ends a
// word. The appended space flushes the final word, and the set drops repeats. For example,
// "Section 2, r0c1 section" gives {"2", "r0c1", "section"}.
std::set<std::string> words_of(const std::string &text) {
    std::set<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            words.insert(word);
            word.clear();
        }
    }
    return words;
}

// std::set::count returns 0 or 1, so the result is at most wanted.size().
std::size_t found_in(const std::set<std::string> &wanted, const std::set<std::string> &got) {
    std::size_t count = 0;
    for (const std::string &word : wanted) {
        count += got.count(word);
    }
    return count;
}

// Peak resident size of this process so far. ru_maxrss is in kibibytes on Linux, so dividing by
// 1024 gives MiB. RUSAGE_SELF leaves out the tools started through std::system.
double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Passes the file's bytes as a "pdf" source with default options. A failed import ends the process
// with code 1, so no timing is ever printed for a rejected file.
std::string import_file(const fs::path &file) {
    const std::string bytes = bench::read_file(file);
    imports::ImportSource source;
    source.kind = "pdf";
    source.bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    auto markdown = imports::import_source(source, {});
    if (!markdown) {
        std::cerr << "import failed: " << markdown.error().message << "\n";
        std::exit(1);
    }
    return *markdown;
}

void text_pages(const fs::path &folder, const fs::path &pdf) {
    std::string ours;
    // Every timed run repeats both the file read and the full import. The last run's text is kept
    // in ours for the word comparison.
    const double our_ms = bench::median_ms(5, [&] { ours = import_file(pdf); });
    // Read right after our imports and before any rendering, so the figure reflects the import
    // alone.
    const double peak = peak_mib();
    const fs::path layout = folder / "layout.txt";
    const double pdftotext_ms = bench::median_ms(
        5, [&] { run("pdftotext -layout " + quoted(pdf) + " " + quoted(layout)); });
    const fs::path miner = folder / "miner.txt";
    const double pdf2txt_ms =
        bench::median_ms(1, [&] { run("pdf2txt -o " + quoted(miner) + " " + quoted(pdf)); });
    // pdftotext's words serve as the reference: the report counts how many of them appear in our
    // output and in pdf2txt's.
    const auto reference = words_of(bench::read_file(layout));
    const auto our_words = words_of(ours);
    const auto miner_words = words_of(bench::read_file(miner));
    // Worked example: ours at 40 ms against pdftotext at 20 ms prints 2.00x, so a ratio above 1
    // means we are slower. The pdf2txt ratio is inverted: 400 ms against our 40 ms prints 10.0x
    // faster.
    std::printf("50 text pages: ours %.1f ms, pdftotext -layout %.1f ms (%.2fx), pdf2txt %.0f ms "
                "(we are %.1fx faster)\n",
                our_ms, pdftotext_ms, our_ms / pdftotext_ms, pdf2txt_ms, pdf2txt_ms / our_ms);
    std::printf("words of pdftotext found: ours %zu of %zu, pdf2txt %zu\n",
                found_in(reference, our_words), reference.size(), found_in(reference, miner_words));
    std::printf("peak memory after the 50-page imports: %.1f MiB\n", peak);
}

void figure_pages(const fs::path &folder, const fs::path &pdf) {
    // The document is loaded once, outside the timed runs, so the timings cover only rendering and
    // PNG encoding.
    pdf::PdfDocument document = *pdf::PdfDocument::load([&] {
        const std::string bytes = bench::read_file(pdf);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }());
    jobs::CancellationToken token;
    const jobs::JobContext job(token, {});
    // At most the first 10 pages, or fewer when the document is shorter.
    const int pages = std::min(10, document.page_count());
    const double ours = bench::median_ms(3, [&] {
        for (int page = 1; page <= pages; ++page) {
            // Scale 1.75 of a 72-points-per-inch page gives 126 pixels per inch, matching pdftoppm
            // -r 126. Each image is also PNG-encoded, so both sides pay for writing PNG.
            const auto image = pdf::render_page(document, page, 1.75, job);
            (void)ocr::encode_png(*image);
        }
    });
    // Each run's time includes starting pdftoppm, which writes one file per page using the prefix
    // folder/page.
    const double poppler = bench::median_ms(3, [&] {
        run("pdftoppm -r 126 -png -f 1 -l " + std::to_string(pages) + " " + quoted(pdf) + " " +
            quoted(folder / "page"));
    });
    std::printf("%d pages rendered at 1.75x and PNG-encoded: ours %.1f ms, pdftoppm -r 126 -png "
                "%.1f ms (%.2fx)\n",
                pages, ours, poppler, ours / poppler);
}

// A synthetic 595 × 842 point page. The 20,000 text boxes form 100 columns by 200 rows: x runs
// from 10 to 10 + 99 × 5.8 = 584.2, and y from 10 to 10 + 199 × 4.1 = 825.9. Each box is 4 × 3, so
// no two boxes overlap.
void layout_limits() {
    imports::PdfPageInput input;
    input.width = 595;
    input.height = 842;
    for (int index = 0; index < 20'000; ++index) {
        pdf::TextBox text;
        text.x = 10 + (index % 100) * 5.8;
        text.y = 10 + (index / 100) * 4.1;
        text.width = 4;
        text.height = 3;
        text.size = 3;
        text.text = "word";
        input.texts.push_back(text);
    }
    // 5,000 paths in rows of 70, alternating a 6 × 0.5 horizontal stroke and a 0.5 × 9 vertical
    // stroke like table rules. The last row is 4999 / 70 = 71, which puts y at 5 + 71 × 11.5 =
    // 821.5.
    for (int index = 0; index < 5'000; ++index) {
        pdf::GraphicBox path;
        path.x = 5 + (index % 70) * 8.3;
        path.y = 5 + (index / 70) * 11.5;
        path.width = index % 2 == 0 ? 6 : 0.5;
        path.height = index % 2 == 0 ? 0.5 : 9;
        input.graphics.push_back(path);
    }
    // Only the layout call is timed; the input is built once and reused by every run.
    const double ms = bench::median_ms(5, [&] { (void)imports::lay_out_pdf_page(input); });
    std::printf("layout of one page at the limits (20,000 text items, 5,000 paths): %.1f ms\n", ms);
}

} // namespace

int main(int argc, char **argv) {
    const fs::path folder = fs::temp_directory_path() / "quorvello-pdf-bench";
    fs::create_directories(folder);
    fs::path pdf = folder / "report.pdf";
    // A PDF named on the command line replaces the report. Otherwise a report.pdf left by an
    // earlier run is reused, and a 50-page report is generated only when that file is missing.
    if (argc > 1) {
        pdf = argv[1];
    } else if (!fs::exists(pdf)) {
        bench::write_file(folder / "report.fodt", report(50));
        // soffice runs headless with its own profile inside the bench folder. Converting
        // report.fodt writes report.pdf to the path checked above.
        if (!run("soffice -env:UserInstallation=file://" + (folder / "profile").string() +
                 " --headless --convert-to pdf --outdir " + quoted(folder) + " " +
                 quoted(folder / "report.fodt"))) {
            std::cerr << "LibreOffice could not write the report\n";
            return 1;
        }
    }
    text_pages(folder, pdf);
    figure_pages(folder, pdf);
    layout_limits();
    return 0;
}

// Times the Office import and export on generated inputs, median of several runs each, and
// LibreOffice converting the same kind of input once as a peer (when it is installed).
#include "bench/timing.h"
#include "engine/export/pptx_export.h"
#include "engine/import/office_import.h"
#include "engine/zip/archive_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace quorvello;
using bench::median_ms;
using Clock = std::chrono::steady_clock;

// Rows are numbered from 1; the style index cycles 0,1,2 across columns, and values are r*7+c plus
// ".25", so row 2, column 3 gives s="0" and 17.25.
std::string sheet_xml(int rows, int columns) {
    std::string xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                      "main\"><sheetData>";
    for (int r = 1; r <= rows; ++r) {
        xml += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < columns; ++c) {
            xml += "<c s=\"" + std::to_string(c % 3) + "\"><v>" + std::to_string(r * 7 + c) +
                   ".25</v></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

// The sheet XML is built once and stored under every sheet name; sheet n's name, rId and target
// all use the same n, so workbook and relationships match.
zip::PartMap workbook(int sheets, int rows, int columns) {
    zip::PartMap parts;
    std::string book = "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
                       "2006/relationships\"><sheets>";
    std::string rels = "<Relationships>";
    const std::string sheet = sheet_xml(rows, columns);
    for (int n = 1; n <= sheets; ++n) {
        const auto id = std::to_string(n);
        book += "<sheet name=\"S" + id + "\" r:id=\"rId" + id + "\"/>";
        rels += "<Relationship Id=\"rId" + id + "\" Target=\"worksheets/sheet" + id + ".xml\"/>";
        parts["xl/worksheets/sheet" + id + ".xml"] = sheet;
    }
    parts["xl/workbook.xml"] = book + "</sheets></workbook>";
    parts["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
    // Three cell formats with built-in number formats 0, 14 and 10, one for each s value 0..2 that
    // sheet_xml writes.
    parts["xl/styles.xml"] = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                             "<xf numFmtId=\"10\"/></cellXfs></styleSheet>";
    return parts;
}

// Each section is a heading, a paragraph with emphasis and a link, and a two-item list; 200
// sections give the 200-slide deck.
std::string sections_markdown(int sections) {
    std::string text;
    for (int n = 1; n <= sections; ++n) {
        text += "# Section " + std::to_string(n) + "\n\nA paragraph with *emphasis* and a " +
                "[link](https://example.com/" + std::to_string(n) + ").\n\n- one\n- two\n\n";
    }
    return text;
}

void report(const char *what, double ms, const std::string &result) {
    std::printf("%-58s %9.1f ms  %s\n", what, ms, result.c_str());
}

// Reports the Markdown size on success and the error message otherwise.
std::string outcome(const std::expected<std::string, jobs::Error> &result) {
    return result ? std::to_string(result->size()) + " bytes of Markdown" : result.error().message;
}

void write_file(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A profile folder under the work folder keeps the run away from the user's own profile; a nonzero
// exit gives -1, and the time includes LibreOffice's start-up.
double peer_ms(const std::filesystem::path &file, const char *format) {
    const auto dir = file.parent_path();
    const std::string command = "soffice -env:UserInstallation=file://" +
                                (dir / "profile").string() + " --headless --convert-to " + format +
                                " --outdir '" + (dir / "out").string() + "' '" + file.string() +
                                "' >/dev/null 2>&1";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    constexpr int kRuns = 7;
    // Holds the result of the last timed run, which is what gets reported beside the median.
    std::expected<std::string, jobs::Error> last;

    // 20 x 1,000 x 32 is 640,000 cells.
    const auto full = workbook(20, 1000, 32);
    {
        const double ms =
            median_ms(kRuns, [&] { last = imports::office_steps(full, zip::OfficeKind::Xlsx); });
        report("XLSX 20 sheets x 1,000 rows x 32 columns -> Markdown", ms, outcome(last));
    }
    const auto fits = workbook(20, 40, 32);
    {
        const double ms =
            median_ms(kRuns, [&] { last = imports::office_steps(fits, zip::OfficeKind::Xlsx); });
        report("XLSX 20 sheets x 40 rows x 32 columns -> Markdown", ms, outcome(last));
    }
    const auto one = workbook(1, 1000, 32);
    {
        const double ms =
            median_ms(kRuns, [&] { last = imports::office_steps(one, zip::OfficeKind::Xlsx); });
        report("XLSX 1 sheet x 1,000 rows x 32 columns -> Markdown", ms, outcome(last));
    }

    const auto markdown = sections_markdown(200);
    std::vector<std::uint8_t> deck;
    {
        // value() throws if the export fails, which ends the bench.
        const double ms =
            median_ms(kRuns, [&] { deck = exports::presentation_bytes(markdown).value(); });
        report("Markdown with 200 sections -> PPTX", ms,
               std::to_string(deck.size()) + " bytes of PPTX");
    }
    // The deck just produced is opened again as parts, so the PPTX import reads real exported
    // output.
    const auto parts = zip::office_parts(deck, zip::OfficeKind::Pptx).value();
    {
        const double ms =
            median_ms(kRuns, [&] { last = imports::office_steps(parts, zip::OfficeKind::Pptx); });
        report("200-slide deck -> Markdown", ms, outcome(last));
    }

    // Uses the shell's `command -v` to find soffice on PATH.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        std::printf("LibreOffice not installed: no peer timings\n");
        return 0;
    }
    const auto dir = std::filesystem::temp_directory_path() / "quorvello-office-bench";
    std::filesystem::create_directories(dir);
    write_file(dir / "deck.pptx", deck);
    // The workbook parts alone lack the package's content types and root relationships, so both
    // are added here to make a file LibreOffice can open.
    zip::ArchiveEntries entries;
    for (const auto &[name, text] : one) {
        entries.set_text(name, text);
    }
    entries.set_text(
        "[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
        "PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>");
    entries.set_text("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/"
                                    "package/2006/relationships\"><Relationship Id=\"r1\" "
                                    "Type=\"http://schemas.openxmlformats.org/officeDocument/"
                                    "2006/relationships/officeDocument\" "
                                    "Target=\"xl/workbook.xml\"/></Relationships>");
    write_file(dir / "book.xlsx", zip::zip_bytes(entries, zip::ZipMethod::Deflate).value());
    // This first conversion's time is discarded; it creates the profile, so the timed runs below
    // do not pay for that.
    peer_ms(dir / "deck.pptx", "odp"); // warms the profile
    report("peer: LibreOffice 200-slide PPTX -> ODP (one run)", peer_ms(dir / "deck.pptx", "odp"),
           "includes start-up");
    report("peer: LibreOffice 1 x 1,000 x 32 XLSX -> CSV (one run)",
           peer_ms(dir / "book.xlsx", "csv"), "includes start-up");
    // Removes the inputs, the profile and the converted outputs together.
    std::filesystem::remove_all(dir);
    return 0;
}

/*
 * Packages a list of worksheets as an XLSX archive. The limits are checked first, then the sheet
 * names are cleaned and made unique without regard to case. Each part is generated as an XML
 * string: worksheets with inline-string cells, the workbook, its relationships, the package
 * relationships and the content types. The parts are added to the archive entries in that order
 * and deflated. The sheet number n ties sheet{n}.xml, sheetId, r:id and the relationship Id
 * together. workbook_bytes puts the Markdown model in front of this, and write_xlsx adds one
 * cancellation check.
 */
#include "engine/export/xlsx_export.h"

#include "engine/export/office_xml_text.h"
#include "engine/jobs/result.h"
#include "engine/text/utf16.h"
#include "engine/zip/archive_writer.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace quorvello::exports {
namespace {

constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";

jobs::Error failure(std::string_view message) {
    return jobs::Error::failure(std::string(message));
}

// The first breach found decides the message. The sheet count includes a "Document notes" sheet,
// and the row count includes header rows such as "Text". Cell length is measured in code points,
// so 32,767 é pass even though they take 65,534 bytes.
std::expected<void, jobs::Error> check_limits(const std::vector<Worksheet> &sheets) {
    if (sheets.size() > kWorkbookTables) {
        return std::unexpected(failure(kWorkbookTablesMessage));
    }
    for (const auto &sheet : sheets) {
        if (sheet.rows.size() > kSheetRows) {
            return std::unexpected(failure(kSheetSizeMessage));
        }
        for (const auto &row : sheet.rows) {
            if (row.size() > kSheetColumns) {
                return std::unexpected(failure(kSheetSizeMessage));
            }
            for (const auto &cell : row) {
                if (text::code_point_count(cell) > kCellCharacters) {
                    return std::unexpected(failure(kCellSizeMessage));
                }
            }
        }
    }
    return {};
}

// Each byte goes through unsigned char so that bytes above 0x7F are valid tolower arguments. Only
// the case of letters changes.
std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Names are compared lower-cased, trying " 2", " 3"… until one is free. For example, "Sales" then
// "sales" gives "Sales" and "sales 2". Each chosen name is recorded as taken, so a third "SALES"
// becomes "SALES 3". The suffix is added after the 24-code-point cut.
std::vector<std::string> unique_names(const std::vector<Worksheet> &sheets) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const auto &sheet : sheets) {
        const std::string cleaned = clean_sheet_name(sheet.name);
        std::string name = cleaned;
        for (int suffix = 2; taken.contains(lower_ascii(name)); ++suffix) {
            name = cleaned + " " + std::to_string(suffix);
        }
        taken.insert(lower_ascii(name));
        names.push_back(std::move(name));
    }
    return names;
}

// Row numbers start at 1. A cell's reference is its column letters plus the row number, so row
// index 0 and column index 31 give "AF1". xml:space="preserve" keeps a cell's leading and trailing
// spaces.
std::string worksheet_xml(const Worksheet &sheet) {
    std::string xml = "<worksheet xmlns=\"" + std::string(kMainNamespace) + "\"><sheetData>";
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const std::string number = std::to_string(r + 1);
        xml += "<row r=\"" + number + "\">";
        for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
            xml += "<c r=\"" + column_letters(c + 1) + number +
                   "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                   office_xml_text(sheet.rows[r][c]) + "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

// Sheet n gets sheetId n and r:id "r{n}". These must match the relationship Ids written by
// workbook_relationships, in the same order as the worksheet parts.
std::string workbook_xml(const std::vector<std::string> &names) {
    std::string xml = "<workbook xmlns=\"" + std::string(kMainNamespace) + "\" xmlns:r=\"" +
                      std::string(kRelationshipsNamespace) + "\"><sheets>";
    for (std::size_t n = 1; n <= names.size(); ++n) {
        xml += "<sheet name=\"" + office_xml_text(names[n - 1]) + "\" sheetId=\"" +
               std::to_string(n) + "\" r:id=\"r" + std::to_string(n) + "\"/>";
    }
    return xml + "</sheets></workbook>";
}

// Relationship "r{n}" targets worksheets/sheet{n}.xml, relative to xl/. That is where
// workbook_package stores sheet n.
std::string workbook_relationships(std::size_t count) {
    std::string xml = "<Relationships xmlns=\"" + std::string(kPackageRelationships) + "\">";
    for (std::size_t n = 1; n <= count; ++n) {
        xml += "<Relationship Id=\"r" + std::to_string(n) + "\" Type=\"" +
               std::string(kRelationshipsNamespace) + "/worksheet\" Target=\"worksheets/sheet" +
               std::to_string(n) + ".xml\"/>";
    }
    return xml + "</Relationships>";
}

std::string package_relationships() {
    return "<Relationships xmlns=\"" + std::string(kPackageRelationships) +
           "\"><Relationship Id=\"r1\" Type=\"" + std::string(kRelationshipsNamespace) +
           "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
}

// The defaults cover every .rels and .xml part. The overrides give the workbook and each of the
// `count` worksheets their SpreadsheetML content types, so `count` must equal the number of sheet
// parts.
std::string content_types(std::size_t count) {
    std::string xml =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    for (std::size_t n = 1; n <= count; ++n) {
        xml += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(n) +
               ".xml\" ContentType=\"application/"
               "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    return xml + "</Types>";
}

} // namespace

// Bijective base 26, taking the last letter first. For 28: (27 % 26) = 1 gives 'B', then 27 / 26 =
// 1 gives (0 % 26) → 'A', so the result is "AB". A column of 0 gives an empty string.
std::string column_letters(std::size_t column) {
    std::string letters;
    while (column > 0) {
        const std::size_t remainder = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + remainder));
        column = (column - 1) / 26;
    }
    return letters;
}

std::string clean_sheet_name(std::string_view name) {
    std::string cleaned(name);
    for (auto &c : cleaned) {
        if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) {
            c = ' ';
        }
    }
    // Drops removable characters from both ends. The reverse search's base() points one past the
    // last kept character. When every character is removable, first is not before last and the
    // result is empty.
    const auto strip = [&cleaned](auto removable) {
        const auto first = std::find_if_not(cleaned.begin(), cleaned.end(), removable);
        const auto last = std::find_if_not(cleaned.rbegin(), cleaned.rend(), removable).base();
        cleaned = first < last ? std::string(first, last) : std::string();
    };
    // Removes spaces and the control range \t through \r from both ends.
    strip([](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    // Runs after the whitespace strip, so " ' spaced ' " first becomes "' spaced '" and then "
    // spaced ".
    strip([](char c) { return c == '\''; });
    // Truncates by code points rather than bytes, so a multi-byte character is never split.
    cleaned = std::string(code_point_slice(cleaned, 0, 24));
    // "***" becomes three spaces, is trimmed to nothing, and falls back to "Sheet".
    return cleaned.empty() ? "Sheet" : cleaned;
}

std::expected<std::vector<std::uint8_t>, jobs::Error>
workbook_package(const std::vector<Worksheet> &sheets) {
    // The limits are checked before any XML is built, so a refused model produces no entries and
    // no archive.
    TRY(check_limits(sheets));
    const auto names = unique_names(sheets);
    zip::ArchiveEntries entries;
    // Worksheets are added first, numbered from 1 in model order; the test checks that entries
    // reach the archive in this insertion order.
    for (std::size_t n = 1; n <= sheets.size(); ++n) {
        entries.set_text("xl/worksheets/sheet" + std::to_string(n) + ".xml",
                         worksheet_xml(sheets[n - 1]));
    }
    entries.set_text("xl/workbook.xml", workbook_xml(names));
    entries.set_text("xl/_rels/workbook.xml.rels", workbook_relationships(sheets.size()));
    entries.set_text("_rels/.rels", package_relationships());
    entries.set_text("[Content_Types].xml", content_types(sheets.size()));
    return zip::zip_bytes(entries, zip::ZipMethod::Deflate);
}

std::expected<std::vector<std::uint8_t>, jobs::Error> workbook_bytes(std::string_view text) {
    return workbook_package(workbook_model(text));
}

std::expected<ExportResult, jobs::Error> write_xlsx(std::string_view text,
                                                    const WriterContext &context) {
    // This is the only cancellation check. Building the model, the XML and the archive is not
    // interrupted once it starts.
    TRY(context.job.check());
    auto bytes = TRY(workbook_bytes(text));
    // The bytes move into the result; there are no warnings and the page count stays empty.
    return ExportResult{std::move(bytes), {}, std::nullopt};
}

} // namespace quorvello::exports

/*
 * Defines the limits, accepted part names and user-facing sentences for each kind of guarded
 * package read. The DOCX profile and the two Office profiles are each built once, on first use, as
 * function-local statics and handed out by reference, so those references stay valid for the rest
 * of the program. takes decides for each entry name whether the reader keeps it: a fixed list for
 * each kind, plus numbered worksheet or slide parts for XLSX and PPTX.
 */
#include "engine/zip/package_profile.h"

#include <algorithm>
#include <array>

namespace quorvello::zip {

namespace {

constexpr std::array<std::string_view, 5> kDocxParts = {"[Content_Types].xml", "word/document.xml",
                                                        "word/styles.xml", "word/numbering.xml",
                                                        "word/_rels/document.xml.rels"};
constexpr std::array<std::string_view, 4> kXlsxParts = {
    "xl/workbook.xml", "xl/styles.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml"};
constexpr std::array<std::string_view, 2> kPptxParts = {"ppt/presentation.xml",
                                                        "ppt/_rels/presentation.xml.rels"};

/// `prefix` + one or more decimal digits + ".xml", anchored at both ends.
bool matches_numbered(std::string_view name, std::string_view prefix) {
    constexpr std::string_view kSuffix = ".xml";
    if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) {
        return false;
    }
    // At least one digit is needed: "xl/worksheets/sheet.xml" passes both checks above but is
    // refused here.
    if (name.size() < prefix.size() + kSuffix.size() + 1) {
        return false;
    }
    const std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    // Only digits are allowed, so "sheet1a.xml" and "sheet1/x.xml" are refused, while leading
    // zeros such as "sheet01.xml" pass.
    return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N> &parts, std::string_view name) {
    // Whole names are compared exactly and case-sensitively.
    return std::ranges::find(parts, name) != parts.end();
}

PackageProfile make_office_profile(PartSet parts, std::string required) {
    PackageProfile profile;
    profile.input_limit = 8 * 1024 * 1024;
    // Unlike the DOCX profile, these reads refuse input that does not begin with the bytes 'P' and
    // 'K'; the reader does that check.
    profile.requires_pk_start = true;
    profile.entry_limit = 2048;
    profile.inflated_limit = 4 * 1024 * 1024;
    profile.parts = parts;
    profile.required_parts = {std::move(required)};
    profile.input_size_message = "Office import supports files up to 8 MiB.";
    profile.too_large_message = "This Office document is too large to import.";
    profile.damaged_message = "This Office document is damaged or unsupported.";
    profile.unexplained_message = "This Office document could not be imported.";
    return profile;
}

} // namespace

bool PackageProfile::takes(std::string_view name) const {
    switch (parts) {
    case PartSet::Docx:
        return listed(kDocxParts, name);
    case PartSet::Xlsx:
        return listed(kXlsxParts, name) || matches_numbered(name, "xl/worksheets/sheet");
    case PartSet::Pptx:
        return listed(kPptxParts, name) || matches_numbered(name, "ppt/slides/slide");
    }
    // Reached only for a value outside the enum's three members.
    return false;
}

const PackageProfile &docx_profile() {
    // The lambda runs once, on the first call, and initialising a function-local static is
    // thread-safe in C++.
    static const PackageProfile profile = [] {
        PackageProfile p;
        p.input_limit = 2 * 1024 * 1024;
        p.requires_pk_start = false;
        p.entry_limit = 256;
        p.inflated_limit = 1024 * 1024;
        p.parts = PartSet::Docx;
        p.required_parts = {"word/document.xml", "[Content_Types].xml"};
        p.input_size_message = "DOCX import supports files up to 2 MiB.";
        p.too_large_message = "This DOCX document is too large to import.";
        p.damaged_message = "This DOCX file is damaged or unsupported.";
        // Only sentences about DOCX reach the user; anything else reads as damage.
        p.unexplained_message = "This DOCX file is damaged or unsupported.";
        return p;
    }();
    return profile;
}

const PackageProfile &office_profile(OfficeKind kind) {
    static const PackageProfile xlsx = make_office_profile(PartSet::Xlsx, "xl/workbook.xml");
    static const PackageProfile pptx = make_office_profile(PartSet::Pptx, "ppt/presentation.xml");
    // Any kind other than Xlsx gets the PPTX profile.
    return kind == OfficeKind::Xlsx ? xlsx : pptx;
}

} // namespace quorvello::zip

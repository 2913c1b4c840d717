// libFuzzer target for the Office import. The first byte picks the kind (even XLSX, odd PPTX)
// and whether the rest is a whole package or, split at NUL bytes, the texts of the parts the
// conversion reads (so the XML paths are reached without the fuzzer having to build ZIPs).
// Beyond the sanitizers it checks the import's promises: a failure is one of its sentences,
// and a success is at most 1 MiB.

#include "engine/import/office_import.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace quorvello;

constexpr std::array<std::string_view, 10> kSentences = {
    "This Office document is damaged or unsupported.",
    "This Office document is too complex to import.",
    "Workbooks support up to 20 worksheets.",
    "Worksheets support up to 1,000 rows.",
    "Worksheets support up to 32 columns.",
    "Presentations support up to 200 slides.",
    "Tables support up to 1,000 rows and 32 columns.",
    "Converted text exceeds 1 MiB.",
    "Office import supports files up to 8 MiB.",
    "Conversion cancelled.",
};

constexpr std::array<std::string_view, 5> kXlsxParts = {
    "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/sharedStrings.xml",
    "xl/worksheets/sheet1.xml"};
constexpr std::array<std::string_view, 4> kPptxParts = {
    "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels", "ppt/slides/slide1.xml",
    "ppt/slides/slide2.xml"};

void require(bool promise) {
    if (!promise) {
        std::abort();
    }
}

template <std::size_t N>
zip::PartMap split_parts(std::string_view rest, const std::array<std::string_view, N> &names) {
    zip::PartMap parts;
    for (const auto name : names) {
        const auto end = rest.find('\0');
        parts[std::string(name)] = std::string(rest.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto kind = (data[0] & 1U) == 0 ? zip::OfficeKind::Xlsx : zip::OfficeKind::Pptx;
    std::expected<std::string, jobs::Error> result;
    if ((data[0] & 2U) != 0) {
        imports::ImportSource source{"fuzz", kind == zip::OfficeKind::Xlsx ? "xlsx" : "pptx",
                                     std::nullopt, std::vector<std::uint8_t>(data + 1, data + size),
                                     std::nullopt};
        result = kind == zip::OfficeKind::Xlsx ? imports::import_xlsx(source, {})
                                               : imports::import_pptx(source, {});
    } else {
        const std::string_view rest(reinterpret_cast<const char *>(data + 1), size - 1);
        const auto parts = kind == zip::OfficeKind::Xlsx ? split_parts(rest, kXlsxParts)
                                                         : split_parts(rest, kPptxParts);
        result = imports::office_steps(parts, kind);
    }
    if (result) {
        require(result->size() <= imports::kOfficeResultBytes);
    } else {
        require(std::find(kSentences.begin(), kSentences.end(), result.error().message) !=
                    kSentences.end() ||
                result.error().message.find("Office") != std::string::npos ||
                result.error().message.find("Conversion") != std::string::npos);
    }
    return 0;
}

/*
 * Holds one table of output format names and the extensions written for them, searched in both
 * directions: name to extension, or extension membership.
 */
#include "host/output/output_format.h"

#include <array>
#include <utility>

namespace quorvello::host::output {
namespace {

// Every entry maps to itself except "images", which is written as a zip archive; so "zip" is an
// accepted extension while "images" is not.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kExtensions{{
    {"md", "md"},
    {"txt", "txt"},
    {"pdf", "pdf"},
    {"html", "html"},
    {"docx", "docx"},
    {"xlsx", "xlsx"},
    {"pptx", "pptx"},
    {"json", "json"},
    {"images", "zip"},
}};

} // namespace

std::optional<std::string_view> output_extension(std::string_view format) {
    for (const auto &[name, extension] : kExtensions) {
        if (name == format) {
            return extension;
        }
    }
    return std::nullopt;
}

// This searches the extension column, so it answers true for "zip" and false for "images".
bool is_output_extension(std::string_view extension) {
    for (const auto &[name, written] : kExtensions) {
        if (written == extension) {
            return true;
        }
    }
    return false;
}

} // namespace quorvello::host::output

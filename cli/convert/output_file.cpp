/*
 * Names and writes conversion outputs. output_extension maps an export format to a file extension,
 * and conversion_output_name turns a source file name into "stem-converted.ext" with a cleaned
 * stem. output_folder resolves the destination to a canonical directory, and write_new_file puts
 * the bytes there as a new file without replacing one. Each failure answers a user-facing sentence
 * rather than an error code.
 */
#include "cli/convert/output_file.h"

#include "engine/export/export_format.h"
#include "engine/text/utf8.h"
#include "platform/files/write_file.h"

#include <array>
#include <cerrno>

namespace quorvello::convert {

namespace {

constexpr std::size_t kMaxStemCharacters = 100;

// Each format keeps its own name as its extension except "images", whose output is written as a
// .zip.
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

// Length of the UTF-8 sequence that starts with `lead` (the text is known to be valid).
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xE0) {
        return 2;
    }
    return lead < 0xF0 ? 3 : 4;
}

// Copies the stem one UTF-8 character at a time, up to kMaxStemCharacters characters rather than
// bytes. C0 controls, DEL, C1 controls (encoded as 0xC2 0x80 to 0x9F) and the listed path
// punctuation are each replaced with '_'.
std::string clean_stem(std::string_view stem) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < stem.size() && characters < kMaxStemCharacters; ++characters) {
        const auto lead = static_cast<unsigned char>(stem[i]);
        const std::size_t length = sequence_length(lead);
        const std::string_view character = stem.substr(i, length);
        i += length;
        const bool c1_control =
            length == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
        if (lead < 0x20 || lead == 0x7F || c1_control ||
            (length == 1 &&
             std::string_view("/\\:*?\"<>|").find(stem[i - 1]) != std::string_view::npos)) {
            out += '_';
        } else {
            out += character;
        }
    }
    // Truncation happens first, and leading and trailing dots and spaces are trimmed afterwards. A
    // stem left with nothing else, such as "..", becomes "Document".
    const std::size_t begin = out.find_first_not_of(". ");
    if (begin == std::string::npos) {
        return "Document";
    }
    const std::size_t end = out.find_last_not_of(". ");
    return out.substr(begin, end - begin + 1);
}

} // namespace

std::optional<std::string_view> output_extension(std::string_view format) {
    for (const auto &[name, extension] : kExtensions) {
        if (name == format) {
            return extension;
        }
    }
    return std::nullopt;
}

std::expected<std::string, std::string> conversion_output_name(std::string_view name,
                                                               std::string_view format) {
    const auto extension = output_extension(format);
    if (!extension) {
        return std::unexpected(std::string(exports::kUnsupportedFormatMessage));
    }
    // Only the last extension is dropped, so "scan.v2.pdf" as docx gives "scan.v2-converted.docx".
    // A name like ".hidden" leaves an empty stem, which clean_stem turns into "Document".
    const std::size_t dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    // clean_stem reads sequence lengths on the assumption that the text is valid UTF-8, so an
    // invalid stem is replaced by "Document" instead.
    const bool valid = text::is_valid_utf8(
        std::span(reinterpret_cast<const std::uint8_t *>(stem.data()), stem.size()));
    return (valid ? clean_stem(stem) : std::string("Document")) + "-converted." +
           std::string(*extension);
}

std::expected<std::filesystem::path, std::string>
output_folder(const std::filesystem::path &folder) {
    std::error_code error;
    // canonical fails for a path that does not exist, which gives the unavailable sentence, while
    // an existing path that is not a directory gives the choose-folder sentence.
    const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error) {
        return std::unexpected(std::string(kFolderUnavailableMessage));
    }
    if (!std::filesystem::is_directory(canonical, error)) {
        return std::unexpected(std::string(kChooseFolderMessage));
    }
    return canonical;
}

std::expected<std::filesystem::path, std::string>
write_new_file(const std::filesystem::path &folder, std::string_view name,
               std::span<const std::uint8_t> bytes) {
    // The size limit is checked before anything touches the disk.
    if (bytes.size() > exports::kMaxOutputBytes) {
        return std::unexpected(std::string(exports::kOutputTooLargeMessage));
    }
    namespace fs = std::filesystem;
    const fs::path target = folder / std::string(name);
    const platform::WriteOptions options{.permissions =
                                             fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read | fs::perms::others_read};
    const auto written = platform::write_new_file(
        target, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
        options);
    // Once the output is in place, a folder that could not be flushed does not undo it.
    if (!written && !written.error().file_in_place()) {
        // Only a clash at the rename step counts as an existing file, and every other stage or
        // error reads as not saved.
        const bool exists = written.error().stage == platform::WriteStage::Rename &&
                            written.error().error_number == EEXIST;
        return std::unexpected(std::string(exists ? kExistsMessage : kNotSavedMessage));
    }
    return target;
}

} // namespace quorvello::convert

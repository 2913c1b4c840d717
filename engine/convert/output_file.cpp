/*
 * Builds names for converted files and writes their bytes to a new file in a chosen folder without
 * replacing any existing file. conversion_output_name maps the format to an extension through
 * output_extension and cleans the source name's stem into "<stem>-converted.<ext>". output_folder
 * resolves the folder the caller picked. write_new_file first writes to a hidden temporary file
 * beside the target and syncs it. It then renames the file into place with a no-replace rename, or
 * a hard link where that rename is unavailable, and removes the temporary file on every failure.
 */
#include "engine/convert/output_file.h"

#include "engine/export/export_format.h"
#include "engine/text/utf8.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace quorvello::convert {

namespace {

// Counted in code points, not bytes, and applied before trimming, so the final stem can be shorter
// than 100 characters.
constexpr std::size_t kMaxStemCharacters = 100;

// Maps a format name to its file extension; only "images" differs, producing a zip. Lookup is a
// linear scan, and an unlisted name yields nullopt.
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

std::string clean_stem(std::string_view stem) {
    std::string out;
    std::size_t characters = 0;
    // Each pass consumes one whole code point, so a replacement never splits a multi-byte
    // sequence; the loop stops after 100 code points even if bytes remain.
    for (std::size_t i = 0; i < stem.size() && characters < kMaxStemCharacters; ++characters) {
        const auto lead = static_cast<unsigned char>(stem[i]);
        const std::size_t length = sequence_length(lead);
        const std::string_view character = stem.substr(i, length);
        i += length;
        // U+0080 to U+009F are encoded as 0xC2 followed by 0x80 through 0x9F, so this catches the
        // C1 control characters.
        const bool c1_control =
            length == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
        // C0 controls, DEL, C1 controls and the path-reserved ASCII characters each become one
        // underscore; for example "a:b" becomes "a_b".
        if (lead < 0x20 || lead == 0x7F || c1_control ||
            (length == 1 &&
             std::string_view("/\\:*?\"<>|").find(stem[i - 1]) != std::string_view::npos)) {
            out += '_';
        } else {
            out += character;
        }
    }
    // Leading and trailing dots and spaces are trimmed, so " ..notes. " gives "notes"; an empty
    // stem, or one of only dots and spaces, becomes "Document".
    const std::size_t begin = out.find_first_not_of(". ");
    if (begin == std::string::npos) {
        return "Document";
    }
    const std::size_t end = out.find_last_not_of(". ");
    return out.substr(begin, end - begin + 1);
}

// ".tmp" plus six characters drawn from a 62-character alphabet; the leading dot keeps the file
// out of ordinary directory listings.
std::string temporary_name() {
    static constexpr std::string_view kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i) {
        name += kAlphabet[device() % kAlphabet.size()];
    }
    return name;
}

// Opens a fresh temporary file in `folder`, retrying on the rare name clash.
int open_temporary(const std::filesystem::path &folder, std::filesystem::path &path) {
    // Only EEXIST retries. Any other failure returns -1 at once with errno still set, and `path`
    // keeps the last name tried.
    for (int attempt = 0; attempt < 16; ++attempt) {
        path = folder / temporary_name();
        // O_EXCL makes creation fail rather than open an existing file, so a name clash can never
        // write into someone else's file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Loops because write may accept fewer bytes than asked, and retries on EINTR. fsync then puts the
// bytes on disk before the caller renames the file into view.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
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

// Example: ("Report.v2.md", "images") takes the stem "Report.v2" before the last dot and yields
// "Report.v2-converted.zip". A name without a dot uses the whole name, and ".md" leaves an empty
// stem, so it gives "Document-converted.md".
std::expected<std::string, std::string> conversion_output_name(std::string_view name,
                                                               std::string_view format) {
    const auto extension = output_extension(format);
    if (!extension) {
        return std::unexpected(std::string(exports::kUnsupportedFormatMessage));
    }
    const std::size_t dot = name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    // clean_stem steps through code points by lead byte and needs valid UTF-8, so an invalid stem
    // falls back to "Document" instead.
    const bool valid = text::is_valid_utf8(
        std::span(reinterpret_cast<const std::uint8_t *>(stem.data()), stem.size()));
    return (valid ? clean_stem(stem) : std::string("Document")) + "-converted." +
           std::string(*extension);
}

std::expected<std::filesystem::path, std::string>
output_folder(const std::filesystem::path &folder) {
    std::error_code error;
    // canonical fails when the folder doesn't exist or can't be resolved, and resolves symbolic
    // links so the returned path names the real folder.
    const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error) {
        return std::unexpected(std::string(kFolderUnavailableMessage));
    }
    // A path that exists but isn't a directory, or whose type can't be read, asks the user to
    // choose a folder.
    if (!std::filesystem::is_directory(canonical, error)) {
        return std::unexpected(std::string(kChooseFolderMessage));
    }
    return canonical;
}

std::expected<std::filesystem::path, std::string>
write_new_file(const std::filesystem::path &folder, std::string_view name,
               std::span<const std::uint8_t> bytes) {
    // Checked before anything is created, so an oversized output leaves no temporary file behind.
    if (bytes.size() > exports::kMaxOutputBytes) {
        return std::unexpected(std::string(exports::kOutputTooLargeMessage));
    }
    std::filesystem::path temporary;
    const int fd = open_temporary(folder, temporary);
    if (fd < 0) {
        return std::unexpected(std::string(kNotSavedMessage));
    }
    const bool written = write_all(fd, bytes);
    // close is checked as well because it can report a deferred write error. On either failure the
    // temporary file is removed.
    const bool closed = ::close(fd) == 0;
    const std::filesystem::path target = folder / std::string(name);
    if (!written || !closed) {
        ::unlink(temporary.c_str());
        return std::unexpected(std::string(kNotSavedMessage));
    }
    // The temporary file sits in the target folder, so the rename stays on one file system.
    // RENAME_NOREPLACE fails with EEXIST rather than overwrite a same-named file.
    int renamed =
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL) {
        // Some file systems lack the no-replace rename; a hard link refuses existing names too.
        renamed = ::link(temporary.c_str(), target.c_str());
        // On success only the target link remains once the temporary name is dropped; on failure
        // errno comes from link for the check below.
        if (renamed == 0) {
            ::unlink(temporary.c_str());
        }
    }
    if (renamed != 0) {
        // errno is saved before unlink, which may change it, so EEXIST still selects the
        // already-exists message.
        const int reason = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(std::string(reason == EEXIST ? kExistsMessage : kNotSavedMessage));
    }
    return target;
}

} // namespace quorvello::convert

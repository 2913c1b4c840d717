/*
 * Reads an image that the user picked, or that a document references relatively, and maps each
 * failed check to a user-facing sentence. In order, the checks are: open without following a final
 * symbolic link, require a regular file, read at most one byte past the size limit for this use,
 * and match the leading signature. PNG and JPEG are accepted for both uses; WebP is accepted only
 * for ImageUse::Picked. On success the result holds all of the file's bytes.
 */
#include "host/images/image_file.h"

#include "engine/render/writer_images.h"
#include "platform/files/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace quorvello::host::images {
namespace {

constexpr const char *kNotOpened = "The image could not be opened.";
constexpr const char *kUnavailable = "The image is unavailable.";
constexpr const char *kNotAFile = "Choose an image file.";
constexpr const char *kNotRead = "The image could not be read.";
constexpr const char *kRelativeTooLarge =
    "Relative images must be smaller than 750 kB. Insert the image to optimize it.";
constexpr const char *kPickedTooLarge = "Choose an image smaller than 20 MiB.";
constexpr const char *kWrongType = "Choose a PNG, JPEG or WebP image.";

// Explicit lengths make each view cover exactly its signature bytes.
constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::string_view kJpegSignature{"\xff\xd8\xff", 3};

bool is_webp(std::string_view bytes) {
    // A WebP file is a RIFF container: "RIFF" at bytes 0 to 3 and "WEBP" at bytes 8 to 11. The
    // size test keeps short inputs out.
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
}

bool has_accepted_signature(std::string_view bytes, ImageUse use) {
    return bytes.starts_with(kPngSignature) || bytes.starts_with(kJpegSignature) ||
           (use == ImageUse::Picked && is_webp(bytes));
}

/// Reads at most `limit` bytes; false on a read error.
bool read_up_to(int fd, std::size_t limit, std::string &out) {
    out.resize(limit);
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(fd, out.data() + filled, limit - filled);
        // A read interrupted by a signal is retried rather than reported as an error.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        // Zero bytes read means end of file.
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    out.resize(filled);
    return true;
}

} // namespace

std::expected<std::string, std::string> read_image_file(const std::filesystem::path &path,
                                                        ImageUse use) {
    // No following of a final symbolic link, and no waiting on a FIFO someone named.
    platform::FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file) {
        // O_NOFOLLOW fails with ELOOP when the final component is a symbolic link, and that case
        // gets the kNotAFile sentence.
        return std::unexpected(errno == ELOOP ? kNotAFile : kNotOpened);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return std::unexpected(kUnavailable);
    }
    // Rejects directories, FIFOs, devices and sockets.
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(kNotAFile);
    }
    const std::size_t limit =
        use == ImageUse::Relative ? render::kMaxWriterImageBytes : kMaxPickedImageBytes;
    std::string bytes;
    // Reading limit + 1 bytes detects an oversized file without reading all of it. With a limit L,
    // a file of exactly L bytes passes, and any longer file yields L + 1 bytes and fails.
    if (!read_up_to(file.get(), limit + 1, bytes)) {
        return std::unexpected(kNotRead);
    }
    if (bytes.size() > limit) {
        return std::unexpected(use == ImageUse::Relative ? kRelativeTooLarge : kPickedTooLarge);
    }
    // An empty file matches no signature and gets the kWrongType sentence.
    if (!has_accepted_signature(bytes, use)) {
        return std::unexpected(kWrongType);
    }
    return bytes;
}

} // namespace quorvello::host::images

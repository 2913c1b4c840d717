/*
 * Reads the files chosen for import into ImportSource values, within size limits set per
 * extension. Each file is opened without following a final link and checked through its own
 * descriptor. It is then read with a bounded buffer, so a file over its limit is refused without
 * being read in full. Text kinds must be UTF-8, and their leading byte order marks are removed.
 * Binary kinds keep their raw bytes. The batch reader adds a file count limit and a running byte
 * total on top.
 */
#include "host/output/source_reader.h"

#include "engine/text/utf8.h"
#include "platform/files/file_descriptor.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvello::host::output {
namespace {

// The limits are 8 MiB for Markdown, PDF, images, xlsx and pptx, 2 MiB for docx, and 500,000 bytes
// for plain text and HTML. Any other extension gets no limit, and read_import_source then treats
// the file as unreadable.
std::optional<std::size_t> size_limit(std::string_view extension) {
    for (const std::string_view large :
         {"md", "markdown", "mdown", "pdf", "png", "jpg", "jpeg", "bmp", "webp", "xlsx", "pptx"}) {
        if (extension == large) {
            return 8 * 1'048'576;
        }
    }
    if (extension == "docx") {
        return 2 * 1'048'576;
    }
    if (extension == "txt" || extension == "htm" || extension == "html") {
        return 500'000;
    }
    return std::nullopt;
}

std::string lower_extension(const std::filesystem::path &path) {
    // "Notes.MD" gives "md"; a name with no extension gives an empty string, which has no limit.
    std::string extension = path.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    for (char &c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// Clears both content fields and sets kind to "unknown", so a failed source adds nothing to the
// batch total.
imports::ImportSource failed(imports::ImportSource source, std::string_view message) {
    source.kind = "unknown";
    source.text.reset();
    source.bytes.reset();
    source.error = std::string(message);
    return source;
}

// Reads at most limit + 1 bytes into a buffer sized from the file's own size, growing it only
// if the file grows while it is read, so an oversized file is noticed without reading it all.
std::optional<std::vector<std::uint8_t>> read_bounded(const platform::FileDescriptor &fd,
                                                      std::size_t file_size, std::size_t limit) {
    // The one extra byte beyond min(size, limit) shows whether the file holds more than expected.
    // With a limit of 500,000 and a stat size of 1,000, the buffer starts at 1,001. If the file
    // has grown, it doubles to 2,002 and so on, capped at 500,001.
    std::vector<std::uint8_t> bytes(std::min(file_size, limit) + 1);
    std::size_t used = 0;
    for (;;) {
        // A full buffer larger than the limit means the limit has been passed. Reading stops there
        // and the caller rejects the result by its size.
        if (used == bytes.size()) {
            if (bytes.size() > limit) {
                break;
            }
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            // Only EINTR is retried; any other read error loses the whole file.
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

// The whole file when it is a regular file within `limit` bytes.
std::optional<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path &path,
                                                           std::size_t limit) {
    // O_NONBLOCK: opening a FIFO or a device must not wait for a writer; the descriptor's own
    // type is checked next, so nothing swapped in after a look at the path is ever read.
    const platform::FileDescriptor fd(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The type and size come from the open descriptor. A FIFO, device or directory is refused, and
    // so is a regular file whose stat size already exceeds the limit.
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) > limit) {
        return std::nullopt;
    }
    auto bytes = read_bounded(fd, static_cast<std::size_t>(status.st_size), limit);
    // This catches a file that grew past the limit after fstat.
    if (!bytes || bytes->size() > limit) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

imports::ImportSource read_import_source(const std::filesystem::path &path) {
    imports::ImportSource source;
    const std::string name = path.filename().string();
    // An empty file name, as for a path ending in a separator, is replaced by "Imported".
    source.name = name.empty() ? "Imported" : name;
    source.kind = imports::kind_for_name(source.name);

    const auto limit = size_limit(lower_extension(path));
    // An extension without a limit skips the read altogether and fails as unreadable.
    auto bytes = limit ? read_regular_file(path, *limit) : std::nullopt;
    if (!bytes) {
        return failed(std::move(source), kUnreadableMessage);
    }
    if (!imports::is_text_kind(source.kind)) {
        source.bytes = std::move(*bytes);
        return source;
    }
    if (!text::is_valid_utf8(*bytes)) {
        return failed(std::move(source), kNotUtf8Message);
    }
    std::string_view text(reinterpret_cast<const char *>(bytes->data()), bytes->size());
    // Every leading byte order mark is removed, not just the first.
    while (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    source.text = std::string(text);
    return source;
}

std::expected<std::vector<imports::ImportSource>, std::string>
read_import_sources(std::span<const std::filesystem::path> paths) {
    // The count is checked before any file is read.
    if (paths.size() > kMaxBatchFiles) {
        return std::unexpected(std::string(kTooManyFilesMessage));
    }
    std::vector<imports::ImportSource> sources;
    std::size_t total = 0;
    for (const std::filesystem::path &path : paths) {
        imports::ImportSource source = read_import_source(path);
        // The total counts decoded text for text kinds and raw bytes for the rest. Once it passes
        // kMaxBatchBytes, the whole batch fails and the sources already read are dropped.
        total += source.text ? source.text->size() : 0;
        total += source.bytes ? source.bytes->size() : 0;
        if (total > kMaxBatchBytes) {
            return std::unexpected(std::string(kBatchTooLargeMessage));
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

} // namespace quorvello::host::output

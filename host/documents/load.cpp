/*
 * Reads a document file into memory under strict checks and builds a Session from it.
 * read_document_bytes checks the path with lstat before opening, opens it without following a
 * final symlink or waiting on a FIFO, and checks the open descriptor again with fstat. It then
 * reads at most one byte past the limit through read_capped and refuses content that is too large
 * or is not valid UTF-8. load_document canonicalizes the path first, so the session keeps the
 * resolved path.
 */
#include "host/documents/load.h"

#include "engine/jobs/result.h"
#include "engine/text/utf8.h"
#include "host/documents/messages.h"
#include "platform/files/file_descriptor.h"
#include "platform/files/system_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvello::documents {
namespace {

using platform::FileDescriptor;
using platform::system_sentence;

// Reads until end of file or until one byte past the limit, which is enough to refuse.
std::expected<std::string, std::string> read_capped(int fd, std::size_t size_hint) {
    constexpr std::size_t kCap = kMaxDocumentBytes + 1;
    // The size hint plus one, at least 4096, at most kCap; the extra byte lets a file of exactly
    // the hinted size reach end of file without growing. A 100-byte file starts with 4096 bytes, a
    // 1 MiB file with 1 MiB + 1.
    std::string bytes(std::min(std::max<std::size_t>(size_hint + 1, 4096), kCap), '\0');
    std::size_t filled = 0;
    while (filled < kCap) {
        if (filled == bytes.size()) {
            // Doubling never passes kCap, so the loop stops once kCap bytes have been read.
            bytes.resize(std::min(bytes.size() * 2, kCap));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(system_sentence(errno));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace

std::expected<std::string, std::string> read_document_bytes(const std::filesystem::path &path) {
    // Look before opening so that a device is never opened at all; fstat below settles races.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::unexpected(system_sentence(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(kNotRegularFileMessage);
    }
    // O_NONBLOCK: if a FIFO is swapped in after the check, opening it must not wait for a writer.
    FileDescriptor fd(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!fd) {
        // O_NOFOLLOW fails with ELOOP when the last component is a symbolic link, which is
        // answered like any non-regular file.
        return std::unexpected(errno == ELOOP ? std::string(kNotRegularFileMessage)
                                              : system_sentence(errno));
    }
    if (::fstat(fd.get(), &info) != 0) {
        return std::unexpected(system_sentence(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(kNotRegularFileMessage);
    }
    // A negative size from fstat becomes a hint of 0.
    auto bytes = read_capped(fd.get(), static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
    if (!bytes) {
        return bytes;
    }
    // Only a file longer than the limit fills all kMaxDocumentBytes + 1 bytes.
    if (bytes->size() > kMaxDocumentBytes) {
        return std::unexpected(kTooLargeMessage);
    }
    if (auto fault = text::find_utf8_fault(*bytes)) {
        return std::unexpected(text::utf8_fault_sentence(*fault));
    }
    return bytes;
}

std::expected<Session, std::string> load_document(const std::filesystem::path &path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error) {
        return std::unexpected(system_sentence(error));
    }
    auto bytes = TRY(read_document_bytes(canonical));
    Session session;
    // Text and disk bytes start equal, so a freshly loaded document is not dirty.
    session.disk_bytes = bytes;
    session.text = std::move(bytes);
    session.path = std::move(canonical);
    return session;
}

} // namespace quorvello::documents

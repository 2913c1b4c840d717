/*
 * Frames the byte stream between us and the worker: each frame is one type byte, a four-byte
 * little-endian payload length, then the payload. encode_frame builds frames and write_all sends
 * them. FrameReader decodes frames from whatever pieces were appended, and read_frame reads one
 * frame from a descriptor. Both readers reject a declared length above kMaxFramePayload before
 * allocating its payload.
 */
#include "host/ocr/worker_protocol.h"

#include <cerrno>
#include <unistd.h>

namespace quorvello::host::ocr {
namespace {

// One type byte plus four length bytes.
constexpr std::size_t kHeaderSize = 5;

// Reads bytes 1 to 4 of the header low byte first: length bytes 05 01 00 00 give 5 + 256 = 261.
std::uint32_t payload_length(std::string_view header) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        length |= std::uint32_t{static_cast<unsigned char>(header[1 + i])} << (8 * i);
    }
    return length;
}

// End of file, or any error other than EINTR, before `count` bytes arrive gives false and discards
// the part already read.
bool read_exactly(int fd, char *into, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::read(fd, into, count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

// The payload "abc" becomes 8 bytes: the type byte, then 03 00 00 00, then abc.
std::string encode_frame(FrameType type, std::string_view payload) {
    std::string frame;
    frame.reserve(kHeaderSize + payload.size());
    frame += static_cast<char>(type);
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (std::size_t i = 0; i < 4; ++i) {
        frame += static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    frame += payload;
    return frame;
}

std::optional<Frame> FrameReader::next() {
    const std::string_view pending = std::string_view(m_buffer).substr(m_start);
    // Once broken, next returns nothing, and a partial header waits for more bytes.
    if (m_broken || pending.size() < kHeaderSize) {
        return std::nullopt;
    }
    const std::uint32_t length = payload_length(pending);
    // The length is checked before waiting for the payload, so a bad header breaks the reader at
    // once instead of buffering up to that length.
    if (length > kMaxFramePayload) {
        m_broken = true;
        return std::nullopt;
    }
    if (pending.size() < kHeaderSize + length) {
        return std::nullopt;
    }
    Frame frame{static_cast<FrameType>(pending[0]),
                std::string(pending.substr(kHeaderSize, length))};
    // Consumed bytes are skipped by offset rather than erased on every call.
    m_start += kHeaderSize + length;
    // Drop what was handed out once it is most of the buffer, so appends stay cheap.
    if (m_start > m_buffer.size() / 2) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    return frame;
}

// Any error other than EINTR, including EAGAIN on a non-blocking descriptor, returns false, and
// part of the bytes may already have been sent.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<Frame> read_frame(int fd) {
    char header[kHeaderSize];
    if (!read_exactly(fd, header, kHeaderSize)) {
        return std::nullopt;
    }
    const std::uint32_t length = payload_length(std::string_view(header, kHeaderSize));
    if (length > kMaxFramePayload) {
        // An over-long length returns nothing without reading the payload, which leaves the
        // descriptor in the middle of that frame.
        return std::nullopt;
    }
    Frame frame{static_cast<FrameType>(header[0]), std::string(length, '\0')};
    if (!read_exactly(fd, frame.payload.data(), length)) {
        return std::nullopt;
    }
    return frame;
}

} // namespace quorvello::host::ocr

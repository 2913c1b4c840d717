#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace quorvello::zip {

/// Turns the stored or raw-DEFLATE data of one entry into its content, handing the output
/// on in chunks of at most 16 KiB so that a caller can stop a runaway entry early.
class PartInflater {
public:
    /// Receives one chunk of output; returns false to stop the inflating for good.
    using ChunkSink = std::function<bool(std::span<const std::uint8_t>)>;

    enum class Method { Stored, Deflate };

    explicit PartInflater(Method method);

    /// Feeds the next piece of the entry's data. Returns false on an inflate error or when the
    /// sink asked to stop. Data after the end of a DEFLATE stream is ignored.
    [[nodiscard]] bool feed(std::span<const std::uint8_t> data, const ChunkSink &sink);

    /// True when all fed data forms a complete entry (a finished DEFLATE stream, or no data).
    [[nodiscard]] bool complete() const;

private:
    struct StreamDeleter {
        void operator()(z_stream *stream) const;
    };

    bool feed_stored(std::span<const std::uint8_t> data, const ChunkSink &sink);
    bool feed_deflate(std::span<const std::uint8_t> data, const ChunkSink &sink);

    Method m_method;
    std::unique_ptr<z_stream, StreamDeleter> m_stream;
    bool m_failed = false;
    bool m_ended = false;
    std::uint64_t m_consumed = 0;
};

} // namespace quorvello::zip
